// What the page-to-native channel asks before it runs a command: the gate admits or refuses
// each call by the command's key and the caller's document origin, window and web view.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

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

struct GateDecision {
  enum class Route { app_handler, facility, refused };
  Route route = Route::refused;
  std::string error;             // the refusal text when refused
  nlohmann::json allowed_scope;  // scope values of the command's facility, when admitted
  nlohmann::json denied_scope;
};

class CommandGate {
 public:
  virtual ~CommandGate() = default;
  virtual GateDecision resolve(std::string_view command, const CallerInfo& caller) const = 0;
};

}  // namespace shell
