// The update check: placeholders, the request to each endpoint, the release manifest, the
// version rule and the entry for this build.
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "base/json.h"
#include "base/json_rows.h"
#include "shell/facilities/updater/update.h"

namespace shell::updater {
namespace {

namespace json = base::json;
using json::into;
using json::Need;
using json::Row;

std::string percent_encode_version(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x1F || byte == 0x7F || c == '+') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` digits at `at` as a number, or -1.
int digits(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// An RFC 3339 date-time: full-date "T" full-time, with fractional seconds and an offset of
// "Z" or +hh:mm / -hh:mm. Returns why it is not one, or nothing.
std::optional<std::string> rfc3339_problem(std::string_view text) {
  int year = digits(text, 0, 4);
  if (year < 0 || text.size() < 10 || text[4] != '-' || text[7] != '-') return "expected a date";
  int month = digits(text, 5, 2);
  int day = digits(text, 8, 2);
  if (month < 1 || month > 12) return "month out of range";
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day < 1 || day > days) return "day out of range";
  if (text.size() < 19 || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':') {
    return "expected a time after the date";
  }
  int hour = digits(text, 11, 2);
  int minute = digits(text, 14, 2);
  int second = digits(text, 17, 2);
  if (hour < 0 || hour > 23) return "hour out of range";
  if (minute < 0 || minute > 59) return "minute out of range";
  if (second < 0 || second > 60) return "second out of range";
  size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    size_t start = ++at;
    while (at < text.size() && is_digit(text[at])) ++at;
    if (at == start) return "expected digits after the decimal point";
  }
  if (at == text.size()) return "expected an offset";
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    int offset_hour = digits(text, at + 1, 2);
    if (at + 6 > text.size() || text[at + 3] != ':') return "expected an offset";
    int offset_minute = digits(text, at + 4, 2);
    if (offset_hour < 0 || offset_hour > 23 || offset_minute < 0 || offset_minute > 59) {
      return "offset out of range";
    }
    at += 6;
  } else {
    return "expected an offset";
  }
  if (at != text.size()) return "trailing characters";
  return std::nullopt;
}

base::Result<base::Url> read_url(const json::Value& value) {
  auto text = json::read_string(value);
  if (!text) return text.error();
  auto url = base::Url::parse(*text);
  if (!url) return base::Error{"invalid value for `url`: " + url.message()};
  return url;
}

// The manifest is the update server's: keys it adds beside those of these rows are passed
// over, at the top and inside an entry.
const Row<ReleaseEntry> kEntryRows[] = {
    {{"url"}, into<&ReleaseEntry::url, read_url>, Need::required},
    {{"signature"}, into<&ReleaseEntry::signature, json::read_string>, Need::required},
};

base::Result<ReleaseEntry> read_entry(const json::Value& value, const std::string& platform) {
  auto entry =
      json::read_object(value, kEntryRows, "struct ReleaseEntry", json::UnknownFields::skip);
  if (!entry) {
    return base::Error{"invalid entry `" + platform + "` in `platforms`: " + entry.message()};
  }
  return entry;
}

base::Result<std::vector<std::pair<std::string, ReleaseEntry>>> read_platforms(
    const json::Value& value) {
  if (!value.is_object()) return json::invalid_type(value, "a map");
  // Every entry is read, so a malformed entry for any platform rejects the manifest; a
  // platform named twice is ambiguous and rejected as well. The names are looked up in a
  // set, so that a manifest of many entries takes time in proportion to its length.
  std::vector<std::pair<std::string, ReleaseEntry>> entries;
  entries.reserve(value.entries().size());
  std::unordered_set<std::string_view> names;
  names.reserve(value.entries().size());
  for (const auto& [platform, entry_value] : value.entries()) {
    if (!names.insert(platform).second) return json::duplicate_field(platform);
    auto entry = read_entry(entry_value, platform);
    if (!entry) return entry.error();
    entries.emplace_back(platform, std::move(entry).value());
  }
  return entries;
}

base::Result<std::optional<std::string>> read_pub_date(const json::Value& value) {
  auto text = json::nullable<json::read_string>(value);
  if (!text || !*text) return text;
  if (auto problem = rfc3339_problem(**text)) {
    return base::Error{"invalid value for `pub_date`: " + *problem + " in `" + **text + "`"};
  }
  return text;
}

// A manifest as its keys are read: the top-level pair stays apart until it is known whether
// "platforms" makes it unneeded.
struct ManifestReading {
  ReleaseManifest manifest;
  std::optional<base::Url> url;
  std::optional<std::string> signature;
};

base::Result<void> read_version(const json::Value& value, ManifestReading& m) {
  auto text = json::read_string(value);
  if (!text) return text.error();
  auto version = base::SemVer::parse_release_version(*text);
  if (!version) return base::Error{"invalid value for `version`: " + version.message()};
  m.manifest.version = std::move(version).value();
  m.manifest.version_text = m.manifest.version.to_string();
  return base::ok();
}

template <auto Member, auto Read>
base::Result<void> into_manifest(const json::Value& value, ManifestReading& m) {
  return into<Member, Read>(value, m.manifest);
}

const Row<ManifestReading> kManifestRows[] = {
    // "name" is another key for the version: a manifest that gives both names it twice.
    {{"version", {"name"}}, read_version, Need::required},
    {{"notes"}, into_manifest<&ReleaseManifest::notes, json::nullable<json::read_string>>},
    {{"pub_date"}, into_manifest<&ReleaseManifest::pub_date, read_pub_date>},
    {{"platforms"}, into_manifest<&ReleaseManifest::platforms, json::nullable<read_platforms>>},
    {{"url"}, into<&ManifestReading::url, json::nullable<read_url>>},
    {{"signature"}, into<&ManifestReading::signature, json::nullable<json::read_string>>},
};

}  // namespace

std::string_view build_target() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

std::string_view build_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

std::string platform_key() {
  return std::string(build_target()) + "-" + std::string(build_architecture());
}

base::Result<Updater> make_updater(UpdaterSettings settings, base::SemVer current_version,
                                   std::string product_name, std::vector<std::string> startup_args,
                                   TransportOptions transport) {
  if (settings.endpoints.empty()) return base::Error{"Updater does not have any endpoints set."};
  Updater updater;
  updater.settings = std::move(settings);
  updater.current_version = std::move(current_version);
  updater.product_name = std::move(product_name);
  updater.startup_args = std::move(startup_args);
  updater.transport = std::move(transport);
  return updater;
}

std::string replace_endpoint_placeholders(std::string_view endpoint,
                                          const base::SemVer& current_version,
                                          std::string_view target, std::string_view arch) {
  std::string version = percent_encode_version(current_version.to_string());
  std::string text(endpoint);
  replace_all(text, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(text, "%7B%7Btarget%7D%7D", target);
  replace_all(text, "%7B%7Barch%7D%7D", arch);
  replace_all(text, "{{current_version}}", version);
  replace_all(text, "{{target}}", target);
  replace_all(text, "{{arch}}", arch);
  return text;
}

std::vector<std::string> release_manifest_keys() {
  std::vector<std::string> keys = json::names_of<ManifestReading>(kManifestRows);
  auto entry = json::names_of<ReleaseEntry>(kEntryRows, "platforms.*.");
  keys.insert(keys.end(), entry.begin(), entry.end());
  return keys;
}

base::Result<ReleaseManifest> read_release_manifest(const json::Value& value) {
  auto read =
      json::read_object(value, kManifestRows, "struct RemoteRelease", json::UnknownFields::skip);
  if (!read) return read.error();
  ManifestReading reading = std::move(read).value();
  ReleaseManifest manifest = std::move(reading.manifest);
  if (!manifest.platforms) {
    if (!reading.url) return base::Error{"the `url` field was not set on the updater response"};
    if (!reading.signature) {
      return base::Error{"the `signature` field was not set on the updater response"};
    }
    manifest.top_level = ReleaseEntry{std::move(*reading.url), std::move(*reading.signature)};
  }
  return manifest;
}

namespace {

// One check in progress: the endpoints are asked one after another, each from the answer
// to the one before, on the main context.
struct Check {
  Updater updater;
  TransportOptions transport;
  CheckCallback done;
  BlockingRunner run_blocking;
  size_t next_endpoint = 0;
  std::optional<std::string> last_error;

  // Ends the check: through the runner when there is one, so that the answer arrives on the
  // runner's thread however the check ended.
  void finish(base::Result<std::optional<UpdateInfo>> answer) {
    if (!run_blocking) return done(std::move(answer));
    auto held = std::make_shared<base::Result<std::optional<UpdateInfo>>>(std::move(answer));
    run_blocking([done = std::move(done), held] { done(std::move(*held)); });
  }
};

void ask_next_endpoint(std::shared_ptr<Check> check);

// The answer once a manifest has been read: no newer version, or the update record.
base::Result<std::optional<UpdateInfo>> decide(const Check& check, const ReleaseManifest& manifest,
                                               const json::Value& raw) {
  const Updater& updater = check.updater;
  if (!(manifest.version > updater.current_version)) return std::optional<UpdateInfo>();

  const ReleaseEntry* entry = nullptr;
  std::string key = updater.target + "-" + updater.arch;
  if (manifest.platforms) {
    for (const auto& [platform, candidate] : *manifest.platforms) {
      if (platform == key) entry = &candidate;
    }
    if (entry == nullptr) {
      return base::Error{"the platform `" + key +
                         "` was not found on the response `platforms` object"};
    }
  } else {
    entry = &*manifest.top_level;
  }

  UpdateInfo info;
  info.version = manifest.version_text;
  info.current_version = updater.current_version.to_string();
  info.notes = manifest.notes;
  info.pub_date = manifest.pub_date;
  info.download_url = entry->url;
  info.signature = entry->signature;
  info.raw_json = raw.to_json();
  info.pubkey = updater.settings.pubkey;
  info.install_mode = updater.settings.install_mode();
  info.installer_args = updater.settings.installer_args();
  info.product_name = updater.product_name;
  info.startup_args = updater.startup_args;
  info.transport = check.transport;
  return std::optional<UpdateInfo>(std::move(info));
}

// Parses and reads a manifest's body, and decides: work in proportion to the body, which may
// be large, so it runs on the runner's thread and not on the main context, whose loop must
// answer the user meanwhile.
void read_manifest(std::shared_ptr<Check> check, const std::string& url,
                   const std::vector<uint8_t>& bytes) {
  auto body = base::json::parse(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!body) {
    return check->finish(
        base::Error{"the release JSON from " + url + " is invalid: " + body.message()});
  }
  auto manifest = read_release_manifest(*body);
  if (!manifest) {
    check->last_error = manifest.message();
    return ask_next_endpoint(std::move(check));
  }
  check->finish(decide(*check, *manifest, *body));
}

void on_manifest_reply(std::shared_ptr<Check> check, const std::string& url,
                       base::Result<HttpReply> reply) {
  if (!reply) {
    check->last_error = reply.message();
    return ask_next_endpoint(std::move(check));
  }
  long status = reply->head.status;
  if (status < 200 || status > 299) return ask_next_endpoint(std::move(check));
  if (status == 204) return check->finish(std::optional<UpdateInfo>());
  auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(reply->body));
  if (!check->run_blocking) return read_manifest(std::move(check), url, *bytes);
  BlockingRunner run = check->run_blocking;
  run([check = std::move(check), url, bytes]() mutable {
    read_manifest(std::move(check), url, *bytes);
  });
}

void ask_next_endpoint(std::shared_ptr<Check> check) {
  const Updater& updater = check->updater;
  if (check->next_endpoint == updater.settings.endpoints.size()) {
    if (check->last_error) return check->finish(base::Error{*check->last_error});
    return check->finish(base::Error{"Could not fetch a valid release JSON from the remote"});
  }
  const base::Url& endpoint = updater.settings.endpoints[check->next_endpoint++];
  std::string address = replace_endpoint_placeholders(endpoint.href(), updater.current_version,
                                                      updater.target, updater.arch);
  auto url = base::Url::parse(address);
  if (!url) {
    return check->finish(
        base::Error{"invalid updater endpoint `" + address + "`: " + url.message()});
  }
  if (!updater.settings.dangerousInsecureTransportProtocol && url->scheme() != "https") {
    return check->finish(
        base::Error{"The configured updater endpoint must use a secure protocol like `https`."});
  }

  HttpGet request;
  request.url = url->href();
  if (!has_header(check->transport.headers, "Accept")) {
    request.headers.push_back({"Accept", "application/json"});
  }
  request.max_body = kMaxManifestBytes;
  request.deadline = check->transport.manifest_deadline;
  // Only a 2xx reply other than 204 has a body worth reading.
  request.on_head = [](const HttpReplyHead& head) {
    return head.status >= 200 && head.status <= 299 && head.status != 204;
  };
  std::string requested = request.url;
  TransportOptions transport = check->transport;
  http_get(std::move(request), std::move(transport),
           [check = std::move(check), requested](base::Result<HttpReply> reply) mutable {
             on_manifest_reply(std::move(check), requested, std::move(reply));
           });
}

}  // namespace

void check_for_update(const Updater& updater, CheckCallback done, BlockingRunner run_blocking) {
  auto check = std::make_shared<Check>();
  check->run_blocking = std::move(run_blocking);
  check->updater = updater;
  check->transport = updater.transport;
  // An https address never redirects to http unless the settings allow insecure transport;
  // the download of the record follows the same rule.
  check->transport.allow_insecure_redirects = updater.settings.dangerousInsecureTransportProtocol;
  check->done = std::move(done);
  ask_next_endpoint(std::move(check));
}

}  // namespace shell::updater
