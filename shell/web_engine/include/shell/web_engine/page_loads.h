// When a window gives up on a page load and shows the failure page in its place: a server that
// has not sent the page's document within a bound (one that stopped answering, or that sends
// a byte a second), and a reply that is an error with nothing in it to see.
#pragma once

#include <chrono>
#include <string_view>

namespace shell::web_engine {

// How long the page's document, the reply itself and not what it then loads, may take.
inline constexpr auto kPageDocumentBound = std::chrono::seconds(30);

// Whether a reply with `status` and `body` is an error that gives the user nothing to see.
bool is_empty_error_reply(unsigned status, std::string_view body);

}  // namespace shell::web_engine
