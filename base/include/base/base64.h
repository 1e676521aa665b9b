// Base64 in the standard alphabet with padding: encoding, and a strict decoding of whole texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

// The standard alphabet ("+" and "/") with "=" padding.
std::string base64_encode(std::string_view bytes);

// Decodes a whole text: the length a multiple of four, padding where the standard form has
// it and nowhere else, no whitespace, nothing after the padding, and unused bits zero (so
// that every byte string has exactly one accepted text).
Result<std::string> base64_decode(std::string_view text);

}  // namespace base
