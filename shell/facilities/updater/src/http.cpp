// HTTP GET for the updater through libcurl, with the system's certificate checks.
#include "shell/updater/http.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

namespace shell::updater {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
  const HttpGet* request = nullptr;
  CURL* curl = nullptr;
  HttpReply reply;
  bool head_done = false;
  bool stopped_after_head = false;  // on_head declined the body
  bool too_large = false;
  bool out_of_memory = false;
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  // A new status line starts the head of the next reply in a redirect chain.
  if (line.starts_with("HTTP/")) {
    exchange->reply.head.headers.clear();
    return line.size();
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    exchange->reply.head.headers.push_back(
        {std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
  }
  return line.size();
}

// Called when the head of the final reply has been read, before any of its body.
bool finish_head(Exchange& exchange) {
  if (exchange.head_done) return true;
  exchange.head_done = true;
  curl_easy_getinfo(exchange.curl, CURLINFO_RESPONSE_CODE, &exchange.reply.head.status);
  if (exchange.request->on_head && !exchange.request->on_head(exchange.reply.head)) {
    exchange.stopped_after_head = true;
    return false;
  }
  if (auto length = exchange.reply.head.header("Content-Length")) {
    auto total = parse_content_length(*length);
    if (total && *total > exchange.request->max_body) {
      exchange.too_large = true;
      return false;
    }
  }
  return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t length = size * count;
  if (!finish_head(*exchange)) return CURL_WRITEFUNC_ERROR;
  auto& body = exchange->reply.body;
  if (length >
      exchange->request->max_body - std::min<uint64_t>(body.size(), exchange->request->max_body)) {
    exchange->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (exchange->request->on_piece) exchange->request->on_piece(std::string_view(data, length));
  try {
    body.insert(body.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    exchange->out_of_memory = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

// Adds the deployment's extra certificate authorities to the store that libcurl has already
// filled from the system's, so that both are trusted.
CURLcode add_extra_authorities(CURL*, void* ssl_ctx, void* user) {
  const auto* pem = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())), &BIO_free);
  if (!bio) return CURLE_OUT_OF_MEMORY;
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
    ++added;
  }
  return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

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

base::Result<HttpReply> http_get(const HttpGet& request, const TransportOptions& options) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl)
    return base::Error{"error sending request for url (" + request.url + "): no HTTP client"};
  Exchange exchange;
  exchange.request = &request;
  exchange.curl = curl.get();
  char error_text[CURL_ERROR_SIZE] = {0};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  // Only http and https, for the first request and for every redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  if (!options.extra_ca_pem.empty()) {
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &add_extra_authorities);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &options.extra_ca_pem);
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header_line);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);

  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(nullptr,
                                                                          &curl_slist_free_all);
  auto add_header = [&](const HttpHeader& h) {
    std::string line = h.name + ": " + h.value;
    header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
  };
  for (const auto& h : options.headers) add_header(h);
  for (const auto& h : request.headers) add_header(h);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());

  CURLcode code = curl_easy_perform(c);
  if (exchange.stopped_after_head) return std::move(exchange.reply);
  if (exchange.too_large) {
    return base::Error{"the reply from " + request.url + " is too large to hold (more than " +
                       std::to_string(request.max_body) + " bytes)"};
  }
  if (exchange.out_of_memory) {
    return base::Error{"the reply from " + request.url + " is too large to hold in memory"};
  }
  if (code != CURLE_OK) {
    std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return base::Error{"error sending request for url (" + request.url + "): " + detail};
  }
  // A reply without a body never reached the body callback.
  if (!finish_head(exchange)) {
    if (exchange.stopped_after_head) return std::move(exchange.reply);
    return base::Error{"the reply from " + request.url + " is too large to hold"};
  }
  return std::move(exchange.reply);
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
