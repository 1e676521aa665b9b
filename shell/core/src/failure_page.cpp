// The page shown in place of one that could not be loaded, that its server did not send, or
// whose web process ended.
#include <string>

#include "base/markup.h"
#include "shell/builder.h"

namespace shell {

namespace {

// No script: the page works where scripts are off, and a link is all it needs.
constexpr std::string_view kStyle =
    "html{height:100%;background:#1e1f24;color:#e8e8ea;font:16px/1.6 sans-serif}"
    "body{margin:0;height:100%;display:flex;align-items:center;justify-content:center}"
    "main{max-width:32em;padding:2em;text-align:center}h1{font-size:1.4em;font-weight:600}"
    "a{display:inline-block;margin-top:1em;padding:.5em 1.5em;border-radius:4px;"
    "background:#3a6ff7;color:#fff;text-decoration:none}";

}  // namespace

std::string page_failure_html(const PageFailureTexts& texts, WindowKind kind, PageFailure failure,
                              std::string_view address) {
  const PageFailureLines& lines = texts.lines(kind);
  const std::string& line = failure == PageFailure::load_failed    ? lines.load_failed
                            : failure == PageFailure::no_answer    ? lines.no_answer
                            : failure == PageFailure::server_error ? lines.server_error
                                                                   : lines.process_ended;
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
  html += base::markup_escaped(lines.title);
  html += "</title><style>";
  html += kStyle;
  html += "</style></head><body><main><h1>";
  html += base::markup_escaped(lines.title);
  html += "</h1><p>";
  html += base::markup_escaped(line);
  html += "</p>";
  if (!address.empty()) {
    html += "<a href=\"";
    html += base::markup_escaped(address);
    html += "\">";
    html += base::markup_escaped(texts.reload);
    html += "</a>";
  }
  html += "</main></body></html>";
  return html;
}

}  // namespace shell
