// HTTP GET for the updater through libsoup on the main loop's GLib context, with the
// system's certificate checks and the deployment's extra authorities.
#include "shell/updater/http.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

namespace shell::updater {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriRef = std::unique_ptr<GUri, GUriUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorRef = std::unique_ptr<GError, GErrorFree>;

// The certificates of a PEM bundle, each block on its own; blocks that do not read are
// left out, as the system's store leaves out what it cannot use.
std::vector<GRef<GTlsCertificate>> read_authorities(const std::string& pem) {
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::vector<GRef<GTlsCertificate>> authorities;
  size_t at = 0;
  while ((at = pem.find(kBegin, at)) != std::string::npos) {
    size_t end = pem.find(kEnd, at);
    if (end == std::string::npos) break;
    end += kEnd.size();
    std::string block = pem.substr(at, end - at);
    if (GTlsCertificate* certificate = g_tls_certificate_new_from_pem(
            block.c_str(), static_cast<gssize>(block.size()), nullptr)) {
      authorities.emplace_back(certificate);
    }
    at = end;
  }
  return authorities;
}

constexpr auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

// The most one read of a body asks for; TLS hands out a record of 16 KiB at a time anyway.
constexpr gsize kReadSize = gsize{64} << 10;

bool is_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string lower_scheme(GUri* uri) {
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  for (char& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
  return scheme;
}

std::string duration_text(std::chrono::milliseconds bound) {
  if (bound.count() % 1000 == 0) return std::to_string(bound.count() / 1000) + " s";
  return std::to_string(bound.count()) + " ms";
}

// One GET with its redirects. It lives on the main context from its start until it calls
// its callback, and deletes itself then; at most one operation of it is pending at a time.
class Exchange {
 public:
  Exchange(HttpGet request, TransportOptions options, HttpCallback done)
      : request_(std::move(request)), options_(std::move(options)), done_(std::move(done)) {}

  ~Exchange() {
    disarm_stall_timer();
    // The connection is dropped, not drained: a hostile server may never end its body.
    g_cancellable_cancel(cancellable_.get());
    body_.reset();
    message_.reset();
    if (session_) soup_session_abort(session_.get());
  }

  void start() {
    authorities_ = read_authorities(options_.extra_ca_pem);
    GError* error = nullptr;
    UriRef uri(g_uri_parse(request_.url.c_str(), kUriFlags, &error));
    if (!uri) return fail(ErrorRef(error).get()->message);
    std::string scheme = lower_scheme(uri.get());
    if (scheme != "http" && scheme != "https") {
      return fail("the address uses `" + scheme + "`; only http and https are allowed");
    }
    session_.reset(soup_session_new());
    // The bytes on the wire are what the signature covers: no content decoding. The stall
    // bound below stands in for the session's own socket time-out.
    soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_CONTENT_DECODER);
    soup_session_set_timeout(session_.get(), 0);
    cancellable_.reset(g_cancellable_new());
    send(std::move(uri));
  }

 private:
  void send(UriRef uri) {
    uri_ = std::move(uri);
    body_.reset();
    message_.reset(soup_message_new_from_uri("GET", uri_.get()));
    // Redirects are followed here, by this facility's rules, not by the session's.
    soup_message_add_flags(message_.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message_.get());
    if (!has_header(options_.headers, "User-Agent") &&
        !has_header(request_.headers, "User-Agent")) {
      soup_message_headers_append(headers, "User-Agent", std::string(kUserAgent).c_str());
    }
    for (const auto& h : options_.headers)
      soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
    for (const auto& h : request_.headers)
      soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
    if (!authorities_.empty()) {
      g_signal_connect(message_.get(), "accept-certificate", G_CALLBACK(&accept_certificate), this);
    }
    arm_stall_timer();
    soup_session_send_async(session_.get(), message_.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
                            &on_sent, this);
  }

  static void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    GError* error = nullptr;
    GInputStream* body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (body == nullptr) return self->fail(ErrorRef(error).get());
    self->body_.reset(body);
    self->on_head();
  }

  void on_head() {
    guint status = soup_message_get_status(message_.get());
    SoupMessageHeaders* headers = soup_message_get_response_headers(message_.get());
    const char* location = soup_message_headers_get_one(headers, "Location");
    if (is_redirect(status) && location != nullptr) return follow(location);

    reply_.head.status = static_cast<long>(status);
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      reply_.head.headers.push_back({name, value});
    }
    if (request_.on_head && !request_.on_head(reply_.head)) return succeed();
    // A body announced by one number must arrive whole; the session takes an early end of
    // the connection for the end of the body.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        status != 204 && status != 304) {
      if (auto length = reply_.head.header("Content-Length"))
        announced_ = parse_content_length(*length);
    }
    if (announced_ && *announced_ > request_.max_body) return fail_too_large();
    read_next();
  }

  void follow(const char* location) {
    GError* error = nullptr;
    UriRef next(g_uri_parse_relative(uri_.get(), location, kUriFlags, &error));
    if (!next) {
      ErrorRef owned(error);
      return fail("invalid redirect address `" + std::string(location) + "`");
    }
    std::string from = lower_scheme(uri_.get());
    std::string to = lower_scheme(next.get());
    if (to != "http" && to != "https") {
      return fail("redirect to a `" + to + "` address refused; only http and https are allowed");
    }
    if (from == "https" && to == "http" && !options_.allow_insecure_redirects) {
      return fail("redirect from https to http refused");
    }
    if (++redirects_ > kMaxRedirects) {
      return fail("more than " + std::to_string(kMaxRedirects) + " redirects");
    }
    send(std::move(next));
  }

  void read_next() {
    g_input_stream_read_bytes_async(body_.get(), kReadSize, G_PRIORITY_DEFAULT, cancellable_.get(),
                                    &on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (bytes == nullptr) return self->fail(ErrorRef(error).get());
    gsize size = 0;
    const auto* piece = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    bool kept = size == 0 || self->keep(std::string_view(piece, size));
    g_bytes_unref(bytes);
    if (!kept) return;
    if (size == 0) {
      if (self->announced_ && self->reply_.body.size() < *self->announced_) {
        return self->fail("the connection ended after " + std::to_string(self->reply_.body.size()) +
                          " of " + std::to_string(*self->announced_) + " bytes of the body");
      }
      return self->succeed();
    }
    self->read_next();
  }

  // Adds a piece of the body; false when the exchange has ended over it.
  bool keep(std::string_view piece) {
    arm_stall_timer();
    auto& body = reply_.body;
    if (piece.size() > request_.max_body - std::min<uint64_t>(body.size(), request_.max_body)) {
      fail_too_large();
      return false;
    }
    if (request_.on_piece) request_.on_piece(piece);
    try {
      body.insert(body.end(), piece.begin(), piece.end());
    } catch (const std::bad_alloc&) {
      end(base::Error{"the reply from " + request_.url + " is too large to hold in memory"});
      return false;
    }
    return true;
  }

  // The system's checks have failed; a certificate whose only fault is an authority that
  // the system does not know is taken when one of the deployment's authorities vouches for
  // it, for this host.
  static gboolean accept_certificate(SoupMessage* message, GTlsCertificate* peer,
                                     GTlsCertificateFlags errors, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    if ((errors & ~G_TLS_CERTIFICATE_UNKNOWN_CA) != 0) return FALSE;
    GUri* uri = soup_message_get_uri(message);
    int port = g_uri_get_port(uri);
    GRef<GSocketConnectable> identity(
        g_network_address_new(g_uri_get_host(uri), static_cast<guint16>(port > 0 ? port : 443)));
    for (const auto& authority : self->authorities_) {
      if (g_tls_certificate_verify(peer, identity.get(), authority.get()) == 0) return TRUE;
    }
    return FALSE;
  }

  void arm_stall_timer() {
    disarm_stall_timer();
    stall_timer_ = g_timeout_source_new(static_cast<guint>(options_.stall_timeout.count()));
    g_source_set_callback(
        stall_timer_,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Exchange*>(data);
          // The pending operation ends as cancelled, and its callback reports the stall.
          self->stalled_ = true;
          g_cancellable_cancel(self->cancellable_.get());
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(stall_timer_, g_main_context_default());
  }

  void disarm_stall_timer() {
    if (stall_timer_ == nullptr) return;
    g_source_destroy(stall_timer_);
    g_source_unref(stall_timer_);
    stall_timer_ = nullptr;
  }

  void fail(const GError* error) {
    if (stalled_) {
      return fail("the transfer made no progress for " + duration_text(options_.stall_timeout));
    }
    if (error->domain == SOUP_SESSION_ERROR && error->code == SOUP_SESSION_ERROR_ENCODING) {
      // A reply whose framing cannot be told (a Content-Length that is not one number) is
      // discarded, as a user agent must: where its body ends is anybody's guess.
      const char* length =
          message_ ? soup_message_headers_get_list(
                         soup_message_get_response_headers(message_.get()), "Content-Length")
                   : nullptr;
      if (length != nullptr) {
        return fail("the reply's Content-Length `" + std::string(length) +
                    "` is not one number, so where its body ends cannot be told");
      }
      return fail(std::string("the reply's framing cannot be read: ") + error->message);
    }
    fail(std::string(error->message));
  }

  void fail(const std::string& detail) {
    end(base::Error{"error sending request for url (" + request_.url + "): " + detail});
  }

  void fail_too_large() {
    end(base::Error{"the reply from " + request_.url + " is too large to hold (more than " +
                    std::to_string(request_.max_body) + " bytes)"});
  }

  void succeed() { end(std::move(reply_)); }

  void end(base::Result<HttpReply> result) {
    HttpCallback done = std::move(done_);
    delete this;
    done(std::move(result));
  }

  HttpGet request_;
  TransportOptions options_;
  HttpCallback done_;
  std::vector<GRef<GTlsCertificate>> authorities_;
  GRef<SoupSession> session_;
  GRef<GCancellable> cancellable_;
  GRef<SoupMessage> message_;
  GRef<GInputStream> body_;
  UriRef uri_;
  GSource* stall_timer_ = nullptr;
  std::optional<uint64_t> announced_;  // the body's length, when the reply gives one
  int redirects_ = 0;
  bool stalled_ = false;
  HttpReply reply_;
};

}  // namespace

std::optional<std::string> HttpReplyHead::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HttpHeader& h) { return iequals(h.name, name); });
}

std::optional<uint64_t> parse_content_length(std::string_view value) {
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    if (!(u == '\t' || (u >= 0x20 && u < 0x7F))) return std::nullopt;
  }
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  uint64_t total = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (total > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    total = total * 10 + digit;
  }
  return total;
}

void http_get(HttpGet request, TransportOptions options, HttpCallback done) {
  // Always through an idle source, so that the exchange starts on the main context's thread
  // whichever thread asks, and the caller returns before any callback runs.
  auto* exchange = new Exchange(std::move(request), std::move(options), std::move(done));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        static_cast<Exchange*>(data)->start();
        return G_SOURCE_REMOVE;
      },
      exchange, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Content";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

}  // namespace shell::updater
