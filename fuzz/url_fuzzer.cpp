// Fuzzes URL parsing and the setters. Line 1 is the input, line 2 the base ("" for none), and
// every further line a setter call: its first character picks the setter, the rest is the value.
#include "base/url.h"
#include "fuzz_input.h"

namespace {

// Serialising and parsing again gives the same URL.
void check_round_trip(const base::Url& url) {
  auto again = base::Url::parse(url.href());
  fuzz::check(again.ok(), "a URL's serialisation parses");
  fuzz::check(again->href() == url.href(), "a URL's serialisation parses to itself");
}

void apply_setter(base::Url& url, char which, std::string_view value) {
  switch (which) {
    case 'p':
      url.set_protocol(value);
      break;
    case 'u':
      url.set_username(value);
      break;
    case 'w':
      url.set_password(value);
      break;
    case 'h':
      url.set_host(value);
      break;
    case 'n':
      url.set_hostname(value);
      break;
    case 'o':
      url.set_port(value);
      break;
    case 'a':
      url.set_pathname(value);
      break;
    case 's':
      url.set_search(value);
      break;
    default:
      url.set_hash(value);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Lines lines(fuzz::text_of(data, size));
  std::string_view input = lines.next();
  std::string_view base_text = lines.next();
  auto url = base_text.empty() ? base::Url::parse(input) : base::Url::parse(input, base_text);
  (void)base::parse_host(input, /*is_opaque=*/!base_text.empty());
  (void)base::percent_decode(input);
  if (!url) return 0;
  (void)url->origin();
  (void)url->host();
  (void)url->pathname();
  (void)url->serialize(/*exclude_fragment=*/true);
  check_round_trip(*url);
  while (!lines.empty()) {
    std::string_view call = lines.next();
    if (call.empty()) continue;
    apply_setter(*url, call[0], call.substr(1));
    check_round_trip(*url);
  }
  return 0;
}
