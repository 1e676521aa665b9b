// A client of the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts):
// one session that asks for a set of shortcuts and reports what the desktop grants and when
// a granted shortcut is pressed and let go.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell::shortcuts {

struct PortalShortcut {
  std::string id;
  std::string description;
  // As the XDG shortcut trigger format writes it, e.g. "ALT+Right".
  std::string preferred_trigger;
};

struct PortalEvents {
  // The desktop holds these shortcuts (their ids) system-wide from now on.
  std::function<void(std::vector<std::string> ids)> bound;
  // The desktop offers none: it has no such portal, or the user or the desktop declined.
  std::function<void(std::string reason)> refused;
  // A granted shortcut went down (repeats included) or up; `activation_token` is the
  // desktop's permission to bring a window forward, where the portal hands one over.
  std::function<void(const std::string& id, std::string activation_token)> activated;
  std::function<void(const std::string& id)> deactivated;
};

class PortalSession {
 public:
  // Starts the session on `bus` at once and returns; every event comes on the main context
  // that is the thread's default where the session was made. `app_id` is registered with
  // the portal's host registry where that interface exists; `session_token` names the
  // session, and with it the set under which desktops keep the user's choice of keys.
  PortalSession(GDBusConnection* bus, std::string app_id, std::string session_token,
                std::vector<PortalShortcut> shortcuts, PortalEvents events);
  // Closes the session; no event comes after this.
  ~PortalSession();
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Object path elements take only letters, digits and "_": everything else becomes "_".
std::string path_element(std::string_view text);

}  // namespace shell::shortcuts
