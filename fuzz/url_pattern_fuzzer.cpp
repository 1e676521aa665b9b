// Fuzzes URL Pattern compiling and matching. Line 1 picks the form: "s" a constructor string
// (line 2 the pattern, line 3 a base URL or ""), "d" a dictionary (lines "component=value"
// up to a line "--"), "o" a command grant's origin (line 2); "i" in the form line ignores
// case. Every line after that is an address to test and exec.
#include "base/url_pattern.h"
#include "fuzz_input.h"

namespace {

std::optional<std::string>* init_member(base::UrlPatternInit& init, std::string_view name) {
  for (size_t i = 0; i < base::kUrlPatternComponentCount; ++i) {
    if (base::kUrlPatternComponentNames[i] == name)
      return &init[static_cast<base::UrlPatternComponent>(i)];
  }
  if (name == "baseURL") return &init.base_url;
  return nullptr;
}

base::Result<base::UrlPattern> compile(fuzz::Lines& lines) {
  std::string_view form = lines.next();
  base::UrlPatternOptions options;
  options.ignore_case = form.find('i') != std::string_view::npos;
  if (form.starts_with("d")) {
    base::UrlPatternInit init;
    while (!lines.empty()) {
      std::string_view line = lines.next();
      if (line == "--") break;
      size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      if (auto* member = init_member(init, line.substr(0, equals)))
        *member = std::string(line.substr(equals + 1));
    }
    return base::UrlPattern::compile(init, options);
  }
  std::string_view pattern = lines.next();
  if (form.starts_with("o")) return base::compile_origin_pattern(pattern);
  (void)base::UrlPattern::parse_constructor_string(pattern);
  std::string_view base_url = lines.next();
  if (base_url.empty()) return base::UrlPattern::compile(pattern, std::nullopt, options);
  return base::UrlPattern::compile(pattern, base_url, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Lines lines(fuzz::text_of(data, size));
  auto pattern = compile(lines);
  if (!pattern) return 0;
  for (size_t i = 0; i < base::kUrlPatternComponentCount; ++i)
    (void)pattern->pattern_text(static_cast<base::UrlPatternComponent>(i));
  (void)pattern->has_regexp_groups();
  while (!lines.empty()) {
    std::string_view address = lines.next();
    bool matched = pattern->test(address);
    auto found = pattern->exec(base::UrlPatternInput::from_url(address));
    fuzz::check(found.ok(), "exec of an address without a base URL is no error");
    fuzz::check(matched == found->has_value(), "test and exec agree");
  }
  return 0;
}
