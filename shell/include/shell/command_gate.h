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
