// The shell's answer to a request at the program's own origin: request text, key, fallback
// chain, content type and the page's security policy with the store's hashes.
#include "shell/assets/serve_asset.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/ascii.h"
#include "base/url.h"

namespace shell {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The type that the leading bytes declare, when they declare one: HTML tags a document
// opens with, XML, PDF and the common picture formats. Plain text declares nothing.
std::optional<std::string> sniff(std::span<const std::uint8_t> bytes) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto starts = [&all](std::string_view signature) {
    return all.size() >= signature.size() &&
           std::memcmp(all.data(), signature.data(), signature.size()) == 0;
  };
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("RIFF") && all.size() >= 14 && all.substr(8, 6) == "WEBPVP") return "image/webp";
  if (starts(std::string_view("\0\0\1\0", 4))) return "image/x-icon";
  if (starts("%PDF-")) return "application/pdf";

  std::size_t start = 0;
  while (start < all.size() &&
         std::string_view("\t\n\f\r ").find(all[start]) != std::string_view::npos) {
    ++start;
  }
  const std::string_view text = all.substr(start);
  if (text.size() >= 5 && base::ascii_lower(text.substr(0, 5)) == "<?xml") return "text/xml";
  static constexpr std::array<std::string_view, 17> kHtmlStarts = {"<!doctype html",
                                                                   "<html",
                                                                   "<head",
                                                                   "<script",
                                                                   "<iframe",
                                                                   "<h1",
                                                                   "<div",
                                                                   "<font",
                                                                   "<table",
                                                                   "<a",
                                                                   "<style",
                                                                   "<title",
                                                                   "<b",
                                                                   "<body",
                                                                   "<br",
                                                                   "<p",
                                                                   "<!--"};
  for (const std::string_view tag : kHtmlStarts) {
    // The tag must end there ("<b" does not start "<button>").
    if (text.size() > tag.size() && base::ascii_lower(text.substr(0, tag.size())) == tag &&
        (text[tag.size()] == ' ' || text[tag.size()] == '>')) {
      return "text/html";
    }
  }
  return std::nullopt;
}

// Looks up `text` made into a key; fills the response when found.
bool try_serve(const AssetStore& store, std::string_view text, AssetResponse& response) {
  std::string key = asset_key(text);
  auto bytes = store.asset_store_get(key);
  if (!bytes) return false;
  response.key = std::move(key);
  response.body = std::move(*bytes);
  return true;
}

std::string not_found_line(std::string_view escaped_text, std::string_view fallback) {
  std::string line = "Asset `";
  line += escaped_text;
  line += "` not found; fallback to ";
  line += fallback;
  return line;
}

}  // namespace

Csp Csp::parse(std::string_view text) {
  Csp policy;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(';'), text.size());
    std::string_view directive = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < directive.size()) {
      while (i < directive.size() && std::isspace(static_cast<unsigned char>(directive[i]))) ++i;
      std::size_t j = i;
      while (j < directive.size() && !std::isspace(static_cast<unsigned char>(directive[j]))) ++j;
      if (j > i) tokens.emplace_back(directive.substr(i, j - i));
      i = j;
    }
    if (tokens.empty()) continue;
    std::string name = base::ascii_lower(tokens.front());
    tokens.erase(tokens.begin());
    policy.directives.emplace_back(std::move(name), std::move(tokens));
  }
  return policy;
}

std::string Csp::to_string() const {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& source : sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

void Csp::add_source(std::string_view name, std::string_view source) {
  // Browsers obey the first of repeated directives, so that is the one to extend.
  const auto find = [this](std::string_view wanted) {
    return std::find_if(directives.begin(), directives.end(),
                        [wanted](const auto& directive) { return directive.first == wanted; });
  };
  auto directive = find(name);
  if (directive == directives.end()) {
    const auto fallback = find("default-src");
    if (fallback == directives.end()) return;
    directives.emplace_back(std::string(name), fallback->second);
    directive = directives.end() - 1;
  }
  auto& sources = directive->second;
  if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
    sources.emplace_back(source);
  }
}

std::string asset_request_text(std::string_view request_path) {
  if (ends_with(request_path, "/")) request_path.remove_suffix(1);
  std::string text = utf8_lossy(base::percent_decode(request_path));
  if (text.empty()) return "index.html";
  if (text.front() == '/') text.erase(0, 1);
  return text;
}

std::string asset_key(std::string_view text) {
  std::string key;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view segment = text.substr(i, end - i);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    i = end + 1;
  }
  return key.empty() ? std::string("/") : key;
}

std::string asset_content_type(std::span<const std::uint8_t> bytes, std::string_view request_text) {
  if (ends_with(request_text, ".svg")) return "image/svg+xml";
  if (auto sniffed = sniff(bytes)) return *sniffed;
  if (ends_with(request_text, ".js")) return "text/javascript";
  if (ends_with(request_text, ".css")) return "text/css";
  return "text/html";  // ".html" and every other ending
}

AssetResponse serve_asset(const AssetStore& store, std::string_view request_path,
                          const std::optional<Csp>& policy) {
  AssetResponse response;
  const std::string text = asset_request_text(request_path);
  const std::string logged = escape_control_characters(text);

  bool found = try_serve(store, text, response);
  if (!found) {
    response.debug_log.push_back(not_found_line(logged, logged + ".html"));
    found = try_serve(store, text + ".html", response);
  }
  if (!found) {
    response.debug_log.push_back(not_found_line(logged, logged + "/index.html"));
    found = try_serve(store, text + "/index.html", response);
  }
  if (!found) {
    response.debug_log.push_back(not_found_line(logged, "index.html"));
    found = try_serve(store, "index.html", response);
  }
  if (!found) {
    // Only a damaged store gets here: its own start page could not be read.
    response.status = 404;
    response.content_type = "text/plain";
    return response;
  }

  response.content_type = asset_content_type(response.body, text);
  if (ends_with(response.key, ".html")) {
    const std::string_view raw(reinterpret_cast<const char*>(response.body.data()),
                               response.body.size());
    const std::string page = utf8_lossy(raw);
    response.body.assign(page.begin(), page.end());
    if (policy) {
      Csp page_policy = *policy;
      for (const ScriptHash& hash : store.asset_store_csp_hashes(response.key)) {
        page_policy.add_source(hash.kind == ScriptHashKind::style ? "style-src" : "script-src",
                               hash.text);
      }
      response.content_security_policy = page_policy.to_string();
    }
  }
  return response;
}

}  // namespace shell
