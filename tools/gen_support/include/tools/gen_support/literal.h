// The generators' C++ string literals: the exact bytes of a text, safe to compile.
#pragma once

#include <string>
#include <string_view>

namespace gen_support {

// A C++ string literal that holds exactly the bytes of `text`: printable ASCII as it is (but
// "?", which could start a trigraph), quotes and backslashes escaped, everything else as
// three-digit octal escapes (which, unlike hex escapes, cannot swallow the next character).
std::string cpp_string_literal(std::string_view text);

}  // namespace gen_support
