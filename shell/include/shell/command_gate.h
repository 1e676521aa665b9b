// What the page-to-native channel asks before it runs a command: the gate admits or refuses
// each call by the command's key and the caller's document origin, window and web view.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {

// Who sent a command: the address of the document that sent it (its own origin, never
// its parent's), and the labels of the window and web view it is shown in.
struct CallerInfo {
  std::string origin;    // the sending document's serialised origin ("null" when opaque)
  std::string page_url;  // the sending document's address, for the record
  bool top_frame = true;
  std::string window_label;
  std::string webview_label;
};

// The scopes that an admitted facility command runs under, held by the gate that admitted it:
// the gate converts a facility's scope values on the first call that needs them and keeps
// them. A command asks while it runs, and only while the gate lives.
class CommandScopes {
 public:
  virtual ~CommandScopes() = default;
  // The opener's check of an address that a page asks it to open, with the program `with`
  // when the page names one. A refusal is the text the page receives: "Not allowed to open
  // url ..." for an address that the scopes do not admit, "error deserializing scope: ..."
  // for scope values that do not convert.
  virtual base::Result<void> check_open_url(std::string_view url,
                                            std::optional<std::string_view> with) const = 0;
};

// A command text: "plugin:<facility>|<command>[|...]" names a facility's command, anything else
// (another letter case of the prefix included) one of the program's own commands.
inline constexpr std::string_view kFacilityPrefix = "plugin:";

struct CommandKey {
  bool is_facility = false;
  std::string_view facility;  // up to the first "|" after the prefix, or the whole rest
  std::string_view command;   // up to the next "|" or the end; empty without any "|"
};

inline CommandKey split_command_key(std::string_view text) {
  if (text.substr(0, kFacilityPrefix.size()) != kFacilityPrefix) return {};
  std::string_view rest = text.substr(kFacilityPrefix.size());
  size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return {true, rest, {}};
  std::string_view command = rest.substr(bar + 1);
  return {true, rest.substr(0, bar), command.substr(0, command.find('|'))};
}

// The refusals a page's call receives: a command that no grant admits (the whole command
// text), and one that nobody has (its name).
inline std::string command_not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}
inline std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

struct GateDecision {
  enum class Route { app_handler, facility, refused };
  Route route = Route::refused;
  std::string error;  // the refusal text when refused
  // For an admitted command of a facility whose commands take scopes (the opener); without
  // scopes such a command opens nothing.
  std::shared_ptr<const CommandScopes> scopes;
};

class CommandGate {
 public:
  virtual ~CommandGate() = default;
  virtual GateDecision resolve(std::string_view command, const CallerInfo& caller) const = 0;
};

}  // namespace shell
