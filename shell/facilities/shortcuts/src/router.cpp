// The shortcuts of a desktop without key grabs: the portal's sessions, and the keys of the
// program's windows for what the desktop does not hold.
#include "shell/facilities/shortcuts/router.h"

#include <algorithm>

#include "base/ascii.h"
#include "shell/facilities/shortcuts/key_codes.h"
#include "shell/facilities/shortcuts/portal_session.h"
#include "shell/runtime.h"

namespace shell::shortcuts {

struct ShortcutRouter::Entry {
  AppHandle app;
  HotKey key;
  ShortcutHandler handler;
  std::string id;
  bool system_wide = false;
};

struct ShortcutRouter::Session {
  std::vector<Entry*> entries;
  std::unique_ptr<PortalSession> portal;
};

std::string portal_id(const HotKey& key) {
  std::string id = key_text(key);
  std::transform(id.begin(), id.end(), id.begin(),
                 [](char c) { return c == '+' || c == ' ' ? '-' : base::ascii_lower(c); });
  return id;
}

ShortcutRouter::ShortcutRouter(GDBusConnection* bus, std::string app_id,
                               std::function<void(const std::string&)> notice)
    : bus_(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
      app_id_(std::move(app_id)),
      notice_(std::move(notice)) {}

ShortcutRouter::~ShortcutRouter() {
  sessions_.clear();
  if (bus_) g_object_unref(bus_);
}

ShortcutRouter::Entry* ShortcutRouter::entry_of(const HotKey& key) {
  for (auto& entry : entries_)
    if (entry->key.key == key.key &&
        held_modifiers(entry->key.modifiers) == held_modifiers(key.modifiers))
      return entry.get();
  return nullptr;
}

base::Result<void> ShortcutRouter::add(const AppHandle& app, std::vector<HotKey> keys,
                                       ShortcutHandler handler) {
  if (keys.empty()) return base::ok();
  auto session = std::make_unique<Session>();
  std::vector<PortalShortcut> asked;
  base::Result<void> outcome = base::ok();
  for (const HotKey& key : keys) {
    const std::string described = "shortcut " + std::to_string(key.id) + " (" + key_text(key) + ")";
    if (keysym_of(key.key) == 0) {
      outcome = base::make_error("no key on this keyboard for " + described);
      break;
    }
    if (entry_of(key)) {
      outcome = base::make_error(described + " is already registered");
      break;
    }
    entries_.push_back(std::make_unique<Entry>(Entry{app, key, handler, portal_id(key)}));
    session->entries.push_back(entries_.back().get());
    asked.push_back({portal_id(key), key_text(key), trigger_of(key)});
  }
  // The shortcuts before a refused one stay registered, as they do with key grabs.
  if (session->entries.empty()) return outcome;

  if (!bus_) {
    std::vector<HotKey> left;
    for (Entry* entry : session->entries) left.push_back(entry->key);
    tell(left, "there is no session bus");
    return outcome;
  }
  // Desktops keep the user's choice of keys under the session's name: it stays the same from
  // one start to the next.
  std::string token = path_element(app_id_.empty() ? "velmora" : app_id_);
  if (!sessions_.empty()) token += "_" + std::to_string(sessions_.size());
  Session* raw = session.get();
  PortalEvents events;
  events.bound = [this, raw](std::vector<std::string> ids) { on_bound(*raw, ids); };
  events.refused = [this, raw](std::string reason) { on_refused(*raw, reason); };
  events.activated = [this](const std::string& id, std::string token) { on_activated(id, token); };
  events.deactivated = [this](const std::string& id) { on_deactivated(id); };
  sessions_.push_back(std::move(session));
  raw->portal =
      std::make_unique<PortalSession>(bus_, app_id_, token, std::move(asked), std::move(events));
  return outcome;
}

std::vector<HotKey> ShortcutRouter::in_window() const {
  std::vector<HotKey> keys;
  for (const auto& entry : entries_)
    if (!entry->system_wide) keys.push_back(entry->key);
  return keys;
}

void ShortcutRouter::on_bound(Session& session, const std::vector<std::string>& ids) {
  std::vector<HotKey> left;
  std::string held;
  for (Entry* entry : session.entries) {
    entry->system_wide = std::find(ids.begin(), ids.end(), entry->id) != ids.end();
    if (!entry->system_wide)
      left.push_back(entry->key);
    else
      held += (held.empty() ? "" : ", ") + key_text(entry->key);
  }
  if (!held.empty())
    g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "the desktop holds %s system-wide", held.c_str());
  if (!left.empty()) tell(left, "the desktop did not grant them");
}

void ShortcutRouter::on_refused(Session& session, const std::string& reason) {
  std::vector<HotKey> left;
  for (Entry* entry : session.entries) left.push_back(entry->key);
  tell(left, reason);
}

void ShortcutRouter::tell(const std::vector<HotKey>& keys, const std::string& reason) {
  if (told_ || !notice_) return;
  told_ = true;
  std::string names;
  for (const HotKey& key : keys) names += (names.empty() ? "" : ", ") + key_text(key);
  notice_("This desktop offers no system-wide shortcuts (" + reason + "): " + names +
          " act only while a window of the program has the keyboard focus.");
}

void ShortcutRouter::deliver(const HotKey& key, HotKeyState state) {
  Entry* entry = entry_of(key);
  if (!entry) return;
  // The handler may register further shortcuts, so it gets copies, not the table's entry.
  const AppHandle app = entry->app;
  const HotKey hot_key = entry->key;
  const ShortcutHandler handler = entry->handler;
  if (handler) handler(app, hot_key, hot_key.id, state);
}

void ShortcutRouter::window_press(const HotKey& key) {
  if (window_keys_.press(key)) deliver(key, HotKeyState::Pressed);
}

void ShortcutRouter::window_release(uint8_t key) {
  if (auto held = window_keys_.release(key)) deliver(*held, HotKeyState::Released);
}

void ShortcutRouter::window_focus_lost() {
  for (const HotKey& key : window_keys_.release_all()) deliver(key, HotKeyState::Released);
}

void ShortcutRouter::on_activated(const std::string& id, const std::string& token) {
  for (auto& entry : entries_) {
    if (entry->id != id) continue;
    // The portal repeats Activated while the key is held, and sends Deactivated once.
    if (!portal_keys_.press(entry->key)) return;
    // The desktop's permission to bring a window forward, for the press's focus step.
    if (!token.empty()) entry->app.runtime().use_activation_token(token);
    deliver(entry->key, HotKeyState::Pressed);
    return;
  }
}

void ShortcutRouter::on_deactivated(const std::string& id) {
  for (auto& entry : entries_) {
    if (entry->id != id) continue;
    if (auto held = portal_keys_.release(entry->key.key)) deliver(*held, HotKeyState::Released);
    return;
  }
}

}  // namespace shell::shortcuts
