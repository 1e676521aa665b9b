// HTTP/1.1 GET for the updater over GLib's sockets and TLS on the main loop's GLib context,
// with the system's certificate checks and the deployment's extra authorities.
#include "shell/facilities/updater/http.h"

#include <gio/gio.h>
// Only for its table of reason phrases.
#include <libsoup/soup.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "base/ascii.h"
#include "reply_reader.h"
#include "shell/glib/main_loop.h"
#include "shell/glib/owned.h"

namespace shell::updater {
namespace {

template <typename T>
using GRef = glib::Owned<T, g_object_unref>;
using UriRef = glib::Owned<GUri, g_uri_unref>;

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

constexpr auto kUriFlags = static_cast<GUriFlags>(
    G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
    G_URI_FLAGS_ENCODED_FRAGMENT | G_URI_FLAGS_SCHEME_NORMALIZE);

// The most one read asks for; TLS hands out a record of 16 KiB at a time anyway. Each read is
// taken apart before the next is asked for, so the main loop runs between them.
constexpr gsize kReadSize = gsize{64} << 10;

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string lower_scheme(GUri* uri) {
  return base::ascii_lower(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
}

std::string duration_text(std::chrono::milliseconds bound) {
  if (bound.count() % 1000 == 0) return std::to_string(bound.count() / 1000) + " s";
  return std::to_string(bound.count()) + " ms";
}

bool holds_line_break(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The request's head: one GET on a connection of its own, which the server may close after
// its reply.
base::Result<std::string> request_head(GUri* uri, const std::vector<HttpHeader>& headers) {
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  if (g_uri_get_port(uri) > 0) host += ":" + std::to_string(g_uri_get_port(uri));
  std::string target = g_uri_get_path(uri);
  if (target.empty()) target = "/";
  if (const char* query = g_uri_get_query(uri)) target += std::string("?") + query;
  std::string head = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  for (const auto& h : headers) {
    if (holds_line_break(h.name) || holds_line_break(h.value)) {
      return base::Error{"the request header `" + h.name + "` holds a line break"};
    }
    head += h.name + ": " + h.value + "\r\n";
  }
  return head + "Connection: close\r\n\r\n";
}

// One GET with its redirects, one connection at a time. It lives while an operation of it is
// pending (each holds a reference), and ends once: with an error the moment a bound is
// crossed, whatever the connection is doing, or with the reply.
class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(HttpGet request, TransportOptions options, HttpCallback done)
      : request_(std::move(request)), options_(std::move(options)), done_(std::move(done)) {}

  ~Exchange() { disarm_timers(); }

  void start() {
    authorities_ = read_authorities(options_.extra_ca_pem);
    cancellable_.reset(g_cancellable_new());
    if (request_.deadline) {
      deadline_timer_ = add_timer(*request_.deadline, [](Exchange& self) {
        self.deadline_timer_ = nullptr;
        self.fail("the transfer took longer than " + duration_text(*self.request_.deadline) +
                  " in all");
      });
    }
    g_autoptr(GError) error = nullptr;
    UriRef uri(g_uri_parse(request_.url.c_str(), kUriFlags, &error));
    if (!uri) return fail(error->message);
    std::string scheme = lower_scheme(uri.get());
    if (scheme != "http" && scheme != "https") {
      return fail("the address uses `" + scheme + "`; only http and https are allowed");
    }
    connect(std::move(uri));
  }

 private:
  using Hold = std::shared_ptr<Exchange>;

  // The reference a pending operation keeps, handed back to its callback.
  gpointer hold() { return new Hold(shared_from_this()); }
  static Hold release(gpointer data) {
    std::unique_ptr<Hold> held(static_cast<Hold*>(data));
    return std::move(*held);
  }

  void connect(UriRef uri) {
    uri_ = std::move(uri);
    reader_ = ReplyReader();
    std::vector<HttpHeader> headers;
    if (!has_header(options_.headers, "User-Agent") &&
        !has_header(request_.headers, "User-Agent")) {
      headers.push_back({"User-Agent", std::string(kUserAgent)});
    }
    headers.insert(headers.end(), options_.headers.begin(), options_.headers.end());
    headers.insert(headers.end(), request_.headers.begin(), request_.headers.end());
    auto head = request_head(uri_.get(), headers);
    if (!head) return fail(head.message());
    request_text_ = std::move(head).value();

    bool tls = lower_scheme(uri_.get()) == "https";
    client_.reset(g_socket_client_new());
    g_socket_client_set_tls(client_.get(), tls);
    g_signal_connect(client_.get(), "event", G_CALLBACK(&on_client_event), this);
    arm_stall_timer();
    g_autofree char* address = g_uri_to_string(uri_.get());
    g_socket_client_connect_to_uri_async(client_.get(), address, tls ? 443 : 80, cancellable_.get(),
                                         &on_connected, hold());
  }

  // The TLS connection before its handshake: HTTP/1.1 is the only protocol offered, and the
  // deployment's authorities are heard where the system's store does not know the server's.
  static void on_client_event(GSocketClient*, GSocketClientEvent event, GSocketConnectable*,
                              GIOStream* connection, gpointer data) {
    if (event != G_SOCKET_CLIENT_TLS_HANDSHAKING || !G_IS_TLS_CLIENT_CONNECTION(connection)) return;
    static const gchar* const kProtocols[] = {"http/1.1", nullptr};
    g_tls_connection_set_advertised_protocols(G_TLS_CONNECTION(connection), kProtocols);
    // Servers commonly close without the TLS close alert; a body cut short where its framing
    // says otherwise is found by the reply reader, and a package by its signature.
    g_tls_connection_set_require_close_notify(G_TLS_CONNECTION(connection), FALSE);
    auto* self = static_cast<Exchange*>(data);
    if (!self->authorities_.empty()) {
      g_signal_connect(connection, "accept-certificate", G_CALLBACK(&accept_certificate), self);
    }
  }

  static void on_connected(GObject* source, GAsyncResult* result, gpointer data) {
    Hold self = release(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GSocketConnection) connection =
        g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &error);
    if (self->ended_) return;
    if (!connection) return self->fail(error->message);
    self->connection_.reset(g_steal_pointer(&connection));
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(self->connection_.get()));
    g_output_stream_write_all_async(out, self->request_text_.data(), self->request_text_.size(),
                                    G_PRIORITY_DEFAULT, self->cancellable_.get(), &on_written,
                                    self->hold());
  }

  static void on_written(GObject* source, GAsyncResult* result, gpointer data) {
    Hold self = release(data);
    g_autoptr(GError) error = nullptr;
    bool written =
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
    if (self->ended_) return;
    if (!written) return self->fail(error->message);
    self->read_next();
  }

  void read_next() {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection_.get()));
    g_input_stream_read_bytes_async(in, kReadSize, G_PRIORITY_DEFAULT, cancellable_.get(), &on_read,
                                    hold());
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    Hold self = release(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GBytes) bytes =
        g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (self->ended_) return;
    if (bytes == nullptr) return self->fail(error->message);
    gsize size = 0;
    const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
      auto ended = self->reader_.at_end_of_connection();
      if (!ended) return self->fail(ended.message());
      return self->succeed();
    }
    self->take(std::string_view(data_bytes, size));
  }

  // Hands what arrived to the reader, step by step, until it needs more or the exchange ends.
  void take(std::string_view input) {
    while (true) {
      auto step = reader_.next(input);
      if (!step) return fail(step.message());
      switch (step->kind) {
        case ReplyReader::Step::Kind::more:
          return read_next();
        case ReplyReader::Step::Kind::head:
          arm_stall_timer();
          if (!on_head()) return;
          break;
        case ReplyReader::Step::Kind::piece:
          arm_stall_timer();
          if (!keep(step->piece)) return;
          break;
        case ReplyReader::Step::Kind::end:
          return succeed();
      }
    }
  }

  // The final reply's head, or a redirect; false when the exchange goes no further here.
  bool on_head() {
    const HttpReplyHead& head = reader_.head();
    auto location = head.header("Location");
    if (is_redirect(head.status) && location) {
      follow(*location);
      return false;
    }
    reply_.head = head;
    if (request_.on_head && !request_.on_head(reply_.head)) {
      succeed();
      return false;
    }
    if (auto length = reader_.length(); length && *length > request_.max_body) {
      fail_too_large();
      return false;
    }
    return true;
  }

  void follow(const std::string& location) {
    g_autoptr(GError) error = nullptr;
    UriRef next(g_uri_parse_relative(uri_.get(), location.c_str(), kUriFlags, &error));
    if (!next) return fail("invalid redirect address `" + location + "`");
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
    close_connection();
    connect(std::move(next));
  }

  // Adds a piece of the body; false when the exchange has ended over it.
  bool keep(std::string_view piece) {
    if (piece.size() > request_.max_body - std::min<uint64_t>(received_, request_.max_body)) {
      fail_too_large();
      return false;
    }
    received_ += piece.size();
    if (request_.on_piece) {
      if (auto taken = request_.on_piece(piece); !taken) {
        end(taken.error());
        return false;
      }
    }
    if (!request_.keep_body) return true;
    auto& body = reply_.body;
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
  static gboolean accept_certificate(GTlsConnection*, GTlsCertificate* peer,
                                     GTlsCertificateFlags errors, gpointer data) {
    auto* self = static_cast<Exchange*>(data);
    if ((errors & ~G_TLS_CERTIFICATE_UNKNOWN_CA) != 0 || !self->uri_) return FALSE;
    int port = g_uri_get_port(self->uri_.get());
    g_autoptr(GSocketConnectable) identity = g_network_address_new(
        g_uri_get_host(self->uri_.get()), static_cast<guint16>(port > 0 ? port : 443));
    for (const auto& authority : self->authorities_) {
      if (g_tls_certificate_verify(peer, identity, authority.get()) == 0) return TRUE;
    }
    return FALSE;
  }

  using TimerAction = void (*)(Exchange&);

  // A timer that acts on the exchange as long as it exists; the exchange removes its timers
  // when it ends.
  GSource* add_timer(std::chrono::milliseconds after, TimerAction action) {
    GSource* timer = g_timeout_source_new(static_cast<guint>(after.count()));
    struct Target {
      Exchange* exchange;
      TimerAction action;
    };
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          auto* target = static_cast<Target*>(data);
          target->action(*target->exchange);
          return G_SOURCE_REMOVE;
        },
        new Target{this, action}, [](gpointer data) { delete static_cast<Target*>(data); });
    g_source_attach(timer, g_main_context_default());
    return timer;
  }

  static void remove_timer(GSource*& timer) {
    if (timer == nullptr) return;
    g_source_destroy(timer);
    g_source_unref(timer);
    timer = nullptr;
  }

  void arm_stall_timer() {
    remove_timer(stall_timer_);
    stall_timer_ = add_timer(options_.stall_timeout, [](Exchange& self) {
      // The exchange ends here, whatever its connection is waiting for.
      self.fail("the transfer made no progress for " + duration_text(self.options_.stall_timeout));
    });
  }

  void disarm_timers() {
    remove_timer(stall_timer_);
    remove_timer(deadline_timer_);
  }

  // Closes the socket at once: its descriptor goes now, not when the last pending operation
  // on it has seen its cancellation.
  void close_connection() {
    if (!connection_) return;
    g_socket_close(g_socket_connection_get_socket(connection_.get()), nullptr);
    connection_.reset();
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
    if (ended_) return;
    ended_ = true;
    disarm_timers();
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    close_connection();
    if (client_) g_signal_handlers_disconnect_by_data(client_.get(), this);
    client_.reset();
    HttpCallback done = std::move(done_);
    done(std::move(result));
  }

  HttpGet request_;
  TransportOptions options_;
  HttpCallback done_;
  std::vector<GRef<GTlsCertificate>> authorities_;
  GRef<GCancellable> cancellable_;
  GRef<GSocketClient> client_;
  GRef<GSocketConnection> connection_;
  UriRef uri_;
  std::string request_text_;
  ReplyReader reader_;
  GSource* stall_timer_ = nullptr;
  GSource* deadline_timer_ = nullptr;
  int redirects_ = 0;
  uint64_t received_ = 0;
  bool ended_ = false;
  HttpReply reply_;
};

}  // namespace

std::optional<std::string> HttpReplyHead::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (base::ascii_iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HttpHeader& h) { return base::ascii_iequals(h.name, name); });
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
  auto exchange =
      std::make_shared<Exchange>(std::move(request), std::move(options), std::move(done));
  glib::post_to_main_loop([exchange = std::move(exchange)] { exchange->start(); });
}

std::string_view reason_phrase(long status) {
  // libsoup's table of the standard phrases; codes it does not know get the fallback.
  const char* phrase =
      status > 0 && status < 1000 ? soup_status_get_phrase(static_cast<guint>(status)) : nullptr;
  if (phrase == nullptr || std::string_view(phrase) == "Unknown Error")
    return "<unknown status code>";
  return phrase;
}

}  // namespace shell::updater
