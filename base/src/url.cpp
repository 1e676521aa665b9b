// The basic URL parser's state machine, the URL record's serialisation and the URL API's setters.
#include "base/url.h"

#include <algorithm>

#include "url_internal.h"

namespace base {

using namespace url_detail;

namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_single_dot(std::u32string_view s) {
  std::string t = ascii_lower(encode_utf8(s));
  return t == "." || t == "%2e";
}
bool is_double_dot(std::u32string_view s) {
  std::string t = ascii_lower(encode_utf8(s));
  return t == ".." || t == ".%2e" || t == "%2e." || t == "%2e%2e";
}

bool is_c0_or_space(char32_t c) { return c <= 0x20; }

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// The state machine of the basic URL parser. One instance runs one parse.
class UrlParser {
 public:
  using State = Url::State;

  UrlParser(std::u32string input, const Url* base, Url& url, std::optional<State> override)
      : input_(std::move(input)), base_(base), url_(url), override_(override) {}

  Url::ParseOutcome run();
  const std::string& error() const { return error_; }

 private:
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<size_t>(i) < input_.size() ? input_[i] : kEof;
  }
  std::u32string_view remaining() const {
    size_t from = static_cast<size_t>(pointer_ + 1);
    return from <= input_.size() ? std::u32string_view(input_).substr(from) : std::u32string_view();
  }
  std::u32string_view from_pointer() const {
    size_t from = static_cast<size_t>(std::max<std::ptrdiff_t>(pointer_, 0));
    return from <= input_.size() ? std::u32string_view(input_).substr(from) : std::u32string_view();
  }
  bool special() const { return is_special_scheme(url_.scheme_); }
  bool includes_credentials() const { return !url_.username_.empty() || !url_.password_.empty(); }
  Url::ParseOutcome fail(std::string message) {
    error_ = std::move(message);
    return Url::ParseOutcome::failure;
  }
  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
      return;
    if (!path.empty()) path.pop_back();
  }
  void set_host(ParsedHost host) {
    url_.host_kind_ = host.kind;
    url_.host_ = std::move(host.text);
  }

  std::u32string input_;
  const Url* base_;
  Url& url_;
  std::optional<State> override_;
  std::string error_;
  std::ptrdiff_t pointer_ = 0;
  std::u32string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

Url::ParseOutcome UrlParser::run() {
  State state = override_ ? *override_ : State::scheme_start;
  for (;; ++pointer_) {
    char32_t c = at(pointer_);
    switch (state) {
      case State::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state = State::scheme;
        } else if (!override_) {
          state = State::no_scheme;
          --pointer_;
        } else {
          return fail("invalid scheme");
        }
        break;

      case State::scheme:
        if (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(c));
        } else if (c == ':') {
          std::string scheme = encode_utf8(buffer_);
          if (override_) {
            if (special() != is_special_scheme(scheme)) return Url::ParseOutcome::ignored;
            if ((includes_credentials() || url_.port_) && scheme == "file")
              return Url::ParseOutcome::ignored;
            if (url_.scheme_ == "file" && url_.host_kind_ == Url::HostKind::empty)
              return Url::ParseOutcome::ignored;
          }
          url_.scheme_ = scheme;
          if (override_) {
            if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
            return Url::ParseOutcome::ok;
          }
          buffer_.clear();
          if (url_.scheme_ == "file") {
            state = State::file;
          } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
            state = State::special_relative_or_authority;
          } else if (special()) {
            state = State::special_authority_slashes;
          } else if (at(pointer_ + 1) == '/') {
            state = State::path_or_authority;
            ++pointer_;
          } else {
            url_.opaque_path_ = std::string();
            state = State::opaque_path;
          }
        } else if (!override_) {
          buffer_.clear();
          state = State::no_scheme;
          pointer_ = -1;
        } else {
          return fail("invalid scheme");
        }
        break;

      case State::no_scheme:
        if (!base_ || (base_->opaque_path_ && c != '#')) {
          return fail("relative URL without a base");
        } else if (base_->opaque_path_ && c == '#') {
          url_.scheme_ = base_->scheme_;
          url_.opaque_path_ = base_->opaque_path_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (base_->scheme_ != "file") {
          state = State::relative;
          --pointer_;
        } else {
          state = State::file;
          --pointer_;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && at(pointer_ + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state = State::relative;
          --pointer_;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --pointer_;
        }
        break;

      case State::relative:
        url_.scheme_ = base_->scheme_;
        if (c == '/') {
          state = State::relative_slash;
        } else if (special() && c == '\\') {
          state = State::relative_slash;
        } else {
          url_.username_ = base_->username_;
          url_.password_ = base_->password_;
          url_.host_kind_ = base_->host_kind_;
          url_.host_ = base_->host_;
          url_.port_ = base_->port_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state = State::path;
            --pointer_;
          }
        }
        break;

      case State::relative_slash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          url_.username_ = base_->username_;
          url_.password_ = base_->password_;
          url_.host_kind_ = base_->host_kind_;
          url_.host_ = base_->host_;
          url_.port_ = base_->port_;
          state = State::path;
          --pointer_;
        }
        break;

      case State::special_authority_slashes:
        if (c == '/' && at(pointer_ + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state = State::special_authority_ignore_slashes;
          --pointer_;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --pointer_;
        }
        break;

      case State::authority:
        if (c == '@') {
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          at_sign_seen_ = true;
          for (char32_t cp : buffer_) {
            if (cp == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_encoded(password_token_seen_ ? url_.password_ : url_.username_, cp,
                           EncodeSet::userinfo);
          }
          buffer_.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen_ && buffer_.empty()) return fail("host missing after credentials");
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state = State::host;
        } else {
          buffer_.push_back(c);
        }
        break;

      case State::host:
      case State::hostname:
        if (override_ && url_.scheme_ == "file") {
          --pointer_;
          state = State::file_host;
        } else if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return fail("host missing");
          if (override_ == State::hostname) return Url::ParseOutcome::ignored;
          auto host = parse_host_cp(buffer_, !special());
          if (!host) return fail(host.message());
          set_host(std::move(host).value());
          buffer_.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --pointer_;
          if (special() && buffer_.empty()) return fail("host missing");
          if (override_ && buffer_.empty() && (includes_credentials() || url_.port_))
            return Url::ParseOutcome::ignored;
          auto host = parse_host_cp(buffer_, !special());
          if (!host) return fail(host.message());
          set_host(std::move(host).value());
          buffer_.clear();
          state = State::path_start;
          if (override_) return Url::ParseOutcome::ok;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(c);
        }
        break;

      case State::port:
        if (is_ascii_digit(c)) {
          buffer_.push_back(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') ||
                   override_) {
          if (!buffer_.empty()) {
            uint32_t port = 0;
            for (char32_t d : buffer_) {
              port = port * 10 + (d - '0');
              if (port > 65535) return fail("port out of range");
            }
            if (default_port(url_.scheme_) == port) {
              url_.port_.reset();
            } else {
              url_.port_ = static_cast<uint16_t>(port);
            }
            buffer_.clear();
            if (override_) return Url::ParseOutcome::ok;
          }
          if (override_) return fail("invalid port");
          state = State::path_start;
          --pointer_;
        } else {
          return fail("invalid port");
        }
        break;

      case State::file:
        url_.scheme_ = "file";
        url_.host_kind_ = Url::HostKind::empty;
        url_.host_.clear();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base_ && base_->scheme_ == "file") {
          url_.host_kind_ = base_->host_kind_;
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            state = State::path;
            --pointer_;
          }
        } else {
          state = State::path;
          --pointer_;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_ && base_->scheme_ == "file") {
            url_.host_kind_ = base_->host_kind_;
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
                is_normalized_windows_drive_letter(base_->path_[0]))
              url_.path_.push_back(base_->path_[0]);
          }
          state = State::path;
          --pointer_;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (!override_ && is_windows_drive_letter(buffer_)) {
            // The buffer is kept: it becomes the path's first segment.
            state = State::path;
          } else if (buffer_.empty()) {
            url_.host_kind_ = Url::HostKind::empty;
            url_.host_.clear();
            if (override_) return Url::ParseOutcome::ok;
            state = State::path_start;
          } else {
            auto host = parse_host_cp(buffer_, !special());
            if (!host) return fail(host.message());
            if (host->text == "localhost") host = ParsedHost{Url::HostKind::empty, ""};
            set_host(std::move(host).value());
            if (override_) return Url::ParseOutcome::ok;
            buffer_.clear();
            state = State::path_start;
          }
        } else {
          buffer_.push_back(c);
        }
        break;

      case State::path_start:
        if (special()) {
          state = State::path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (!override_ && c == '?') {
          url_.query_ = std::string();
          state = State::query;
        } else if (!override_ && c == '#') {
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --pointer_;
        } else if (override_ && url_.host_kind_ == Url::HostKind::none) {
          url_.path_.emplace_back();
        }
        break;

      case State::path:
        if (c == kEof || c == '/' || (special() && c == '\\') ||
            (!override_ && (c == '?' || c == '#'))) {
          bool slash = c == '/' || (special() && c == '\\');
          if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash) url_.path_.emplace_back();
          } else if (is_single_dot(buffer_) && !slash) {
            url_.path_.emplace_back();
          } else if (!is_single_dot(buffer_)) {
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            url_.path_.push_back(encode_utf8(buffer_));
          }
          buffer_.clear();
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          }
          if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          }
        } else {
          std::string encoded;
          append_encoded(encoded, c, EncodeSet::path);
          buffer_.append(encoded.begin(), encoded.end());
        }
        break;

      case State::opaque_path:
        if (c == '?' || c == '#') {
          // Spaces that end an opaque path are dropped, as they are at the end of the input.
          while (!url_.opaque_path_->empty() && url_.opaque_path_->back() == ' ')
            url_.opaque_path_->pop_back();
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          } else {
            url_.fragment_ = std::string();
            state = State::fragment;
          }
        } else if (c != kEof) {
          append_encoded(*url_.opaque_path_, c, EncodeSet::c0_control);
        }
        break;

      case State::query:
        if ((!override_ && c == '#') || c == kEof) {
          EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
          if (!url_.query_) url_.query_ = std::string();
          for (char32_t cp : buffer_) append_encoded(*url_.query_, cp, set);
          buffer_.clear();
          if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          }
        } else if (c != kEof) {
          buffer_.push_back(c);
        }
        break;

      case State::fragment:
        if (c != kEof) {
          if (!url_.fragment_) url_.fragment_ = std::string();
          append_encoded(*url_.fragment_, c, EncodeSet::fragment);
        }
        break;
    }
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
  }
  return Url::ParseOutcome::ok;
}

namespace {

std::u32string prepare_input(std::string_view input, bool trim) {
  std::u32string cps = decode_utf8(input);
  if (trim) {
    size_t begin = 0, end = cps.size();
    while (begin < end && is_c0_or_space(cps[begin])) ++begin;
    while (end > begin && is_c0_or_space(cps[end - 1])) --end;
    cps = cps.substr(begin, end - begin);
  }
  std::erase_if(cps, [](char32_t c) { return c == '\t' || c == '\n' || c == '\r'; });
  return cps;
}

}  // namespace

Result<Url> Url::parse(std::string_view input, const Url* base) {
  Url url;
  UrlParser parser(prepare_input(input, true), base, url, std::nullopt);
  if (parser.run() == ParseOutcome::failure) return Error{parser.error()};
  return url;
}

Result<Url> Url::parse(std::string_view input, std::string_view base) {
  auto parsed_base = parse(base);
  if (!parsed_base) return Error{"invalid base URL: " + parsed_base.message()};
  return parse(input, &parsed_base.value());
}

Url::ParseOutcome Url::parse_with_override(std::string_view input, Url& url, State state) {
  UrlParser parser(prepare_input(input, false), nullptr, url, state);
  return parser.run();
}

std::string Url::href() const { return serialize(false); }

std::string Url::serialize(bool exclude_fragment) const {
  std::string out = scheme_ + ":";
  if (host_kind_ != HostKind::none) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += host_;
    if (port_) out += ":" + std::to_string(*port_);
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    out += "/.";
  }
  out += pathname();
  if (query_) out += "?" + *query_;
  if (!exclude_fragment && fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    std::string out = scheme_ + "://" + host_;
    if (port_) out += ":" + std::to_string(*port_);
    return out;
  }
  return "null";
}

std::string Url::host() const {
  if (host_kind_ == HostKind::none) return "";
  if (!port_) return host_;
  return host_ + ":" + std::to_string(*port_);
}

std::string Url::pathname() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const auto& segment : path_) out += "/" + segment;
  return out;
}

std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : ""; }
std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : ""; }
bool Url::is_special() const { return is_special_scheme(scheme_); }

bool Url::cannot_have_credentials_or_port() const {
  return host_kind_ == HostKind::none || host_kind_ == HostKind::empty || scheme_ == "file";
}

void Url::strip_trailing_spaces_from_opaque_path() {
  if (!opaque_path_ || fragment_ || query_) return;
  while (!opaque_path_->empty() && opaque_path_->back() == ' ') opaque_path_->pop_back();
}

bool Url::set_protocol(std::string_view value) {
  std::string input(value);
  input += ':';
  return parse_with_override(input, *this, State::scheme_start) == ParseOutcome::ok;
}

bool Url::set_username(std::string_view value) {
  if (cannot_have_credentials_or_port()) return false;
  username_ = percent_encode(value, EncodeSet::userinfo);
  return true;
}

bool Url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port()) return false;
  password_ = percent_encode(value, EncodeSet::userinfo);
  return true;
}

bool Url::set_host(std::string_view value) {
  if (opaque_path_) return false;
  return parse_with_override(value, *this, State::host) == ParseOutcome::ok;
}

bool Url::set_hostname(std::string_view value) {
  if (opaque_path_) return false;
  return parse_with_override(value, *this, State::hostname) == ParseOutcome::ok;
}

bool Url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port()) return false;
  if (value.empty()) {
    port_.reset();
    return true;
  }
  return parse_with_override(value, *this, State::port) == ParseOutcome::ok;
}

bool Url::set_pathname(std::string_view value) {
  if (opaque_path_) return false;
  path_.clear();
  return parse_with_override(value, *this, State::path_start) == ParseOutcome::ok;
}

void Url::set_search(std::string_view value) {
  if (value.empty()) {
    query_.reset();
    strip_trailing_spaces_from_opaque_path();
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  query_ = std::string();
  (void)parse_with_override(value, *this, State::query);
}

void Url::set_hash(std::string_view value) {
  if (value.empty()) {
    fragment_.reset();
    strip_trailing_spaces_from_opaque_path();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  fragment_ = std::string();
  (void)parse_with_override(value, *this, State::fragment);
}

}  // namespace base
