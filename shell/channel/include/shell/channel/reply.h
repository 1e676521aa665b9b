// A call's reply: its text as the page's bridge reads it, and its reaching the page exactly once.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "shell/invoke.h"

namespace shell::channel {

// Wraps `deliver` so that it is called exactly once: with the first answer, or, once every
// copy of the returned reply has been released unanswered, with an error that says so. The
// copies may be answered and released on any thread; `deliver` runs on the thread that
// answers or releases the last copy.
Invoke::Reply answer_once(Invoke::Reply deliver);

// Appends `value` as compact JSON text, as nlohmann::json's dump() writes it, with text that
// is not UTF-8 replaced (U+FFFD) rather than refused: a reply must always go out.
void append_json_text(std::string& out, const nlohmann::json& value);
// The text of a reply as the bridge reads it: {"ok":<ok>,"value":<value>}.
std::string reply_text(bool ok, const nlohmann::json& value);
// Makes `value` null, releasing what it held for less than the library's own destruction
// costs (every call's answer is released once it has been sent).
void release_json(nlohmann::json& value);

}  // namespace shell::channel
