// Text made safe to stand in HTML and XML, in element content and quoted attribute values.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `text` with &, <, >, " and ' written as character references.
std::string markup_escaped(std::string_view text);

}  // namespace base
