// HTTP GET for the updater: HTTP/1.1 of its own over GLib's sockets and TLS, driven by the main
// loop's GLib context: system certificate checks, http and https only (redirects included),
// strict framing, bounds on what a reply's head and body may hold, an end to a stalled
// transfer and, where asked, to one that takes too long in all.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::updater {

// The updater component's product token, sent as User-Agent.
inline constexpr std::string_view kUserAgent = "velmora-updater/1.0.0";

// Bounds on what one reply may hold before the attempt ends with an error.
inline constexpr uint64_t kMaxManifestBytes = 16ull << 20;
inline constexpr uint64_t kMaxPackageBytes = 2ull << 30;

// Bounds on one reply's head: its bytes (status line and headers), its headers, and the
// informational (1xx) replies that may come before it.
inline constexpr size_t kMaxHeadBytes = 64u << 10;
inline constexpr size_t kMaxHeaders = 100;
inline constexpr int kMaxInformationalReplies = 16;

// How long a transfer may go without progress (the reply's head, or a piece of its body)
// before it ends with an error.
inline constexpr std::chrono::milliseconds kStallTimeout = std::chrono::seconds(60);

// How long fetching a manifest may take in all, however steadily it trickles in.
inline constexpr std::chrono::milliseconds kManifestDeadline = std::chrono::minutes(2);

// Redirects followed in one exchange before it ends with an error.
inline constexpr int kMaxRedirects = 10;

struct HttpHeader {
  std::string name;
  std::string value;
};

// Transport choices that the deployment makes, not the manifest.
struct TransportOptions {
  // PEM certificates trusted in addition to the system's store; empty in a real deployment.
  std::string extra_ca_pem;
  std::vector<HttpHeader> headers;  // configured for the updater: none by default
  // Whether an https address may redirect to http: only when the settings allow insecure
  // transport.
  bool allow_insecure_redirects = false;
  std::chrono::milliseconds stall_timeout = kStallTimeout;
  std::chrono::milliseconds manifest_deadline = kManifestDeadline;
};

// The status line and headers of the final reply, after redirects.
struct HttpReplyHead {
  long status = 0;
  std::vector<HttpHeader> headers;
  std::optional<std::string> header(std::string_view name) const;  // first, case-insensitive
};

struct HttpGet {
  std::string url;
  std::vector<HttpHeader> headers;
  uint64_t max_body = kMaxManifestBytes;
  // How long the whole exchange may take, redirects included; none when absent.
  std::optional<std::chrono::milliseconds> deadline;
  // Called once the head of the final reply is there; returning false ends the exchange
  // without reading the body (the result is then the head with an empty body).
  std::function<bool(const HttpReplyHead&)> on_head;
  // Called for each piece of the body; an error ends the exchange with it.
  std::function<base::Result<void>(std::string_view piece)> on_piece;
  // Whether the reply's body is gathered into HttpReply::body; a caller that takes the
  // pieces itself, to a file, leaves it so that memory stays flat whatever the size.
  bool keep_body = true;
};

struct HttpReply {
  HttpReplyHead head;
  std::vector<uint8_t> body;
};

using HttpCallback = std::function<void(base::Result<HttpReply>)>;

// Sends a GET and gathers the reply. It returns at once, from any thread: the exchange runs
// on the default GLib main context, the one the shell's main loop runs, and no thread waits
// for the network; each step does a bounded amount of work. `done` is called once, on that
// context's thread, and so are the request's callbacks. No reply at all, a reply whose head
// or framing is out of bounds or ambiguous, a broken body, a body over the bound, a transfer
// that stalls or outlasts its deadline is an error; any status is a reply. Only HTTP/1.1 is
// spoken, also where a TLS server offers more. An exchange that ends, however it ends, lets go
// of its connection and of what it held at once.
void http_get(HttpGet request, TransportOptions options, HttpCallback done);

// "Content-Length" read strictly: visible ASCII or tabs only, an unsigned decimal that fits
// 64 bits, one leading "+" allowed; otherwise absent.
std::optional<uint64_t> parse_content_length(std::string_view value);

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(long status);

// Whether a header list already carries `name` (case-insensitive).
bool has_header(const std::vector<HttpHeader>& headers, std::string_view name);

}  // namespace shell::updater
