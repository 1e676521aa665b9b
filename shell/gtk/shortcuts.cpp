// System-wide shortcuts: on X11 passive key grabs on the root window and a GDK event filter;
// elsewhere (Wayland) the desktop portal's shortcuts, and the keys of the program's windows
// for what the desktop does not hold.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "facilities.h"
#include "shell/facilities/shortcuts/key_codes.h"
#include "shell/runtime.h"

namespace shell::gtk {
namespace {

// The modifiers X can grab; the others are dropped, as the system facilities do elsewhere.
unsigned x_modifiers(uint32_t mods) {
  unsigned mask = 0;
  if (mods & modifiers::kAlt) mask |= Mod1Mask;
  if (mods & modifiers::kControl) mask |= ControlMask;
  if (mods & modifiers::kShift) mask |= ShiftMask;
  if (mods & (modifiers::kMeta | modifiers::kSuper)) mask |= Mod4Mask;
  return mask;
}

struct Grab {
  AppHandle app;
  HotKey key;
  KeyCode keycode;
  unsigned mods;
  ShortcutHandler handler;
  bool held = false;
};

struct Grabs {
  std::vector<Grab> all;
  unsigned num_lock = 0;
  bool filter_installed = false;
};

Grabs& grabs() {
  static Grabs state;
  return state;
}

unsigned num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  if (num_lock == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask;
}

// A grab must hold with Caps Lock and Num Lock on or off, or it misses presses.
std::array<unsigned, 4> lock_variants(unsigned mods) {
  const unsigned num = grabs().num_lock;
  return {mods, mods | LockMask, mods | num, mods | LockMask | num};
}

// Without detectable autorepeat a held key sends release and press pairs with one time
// stamp; the press that follows at once tells a repeat from a real release.
bool is_autorepeat_release(Display* display, const XKeyEvent& release) {
  if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(display, &next);
  return next.type == KeyPress && next.xkey.keycode == release.keycode &&
         next.xkey.time == release.time;
}

// The program's own dialog that has the keyboard focus, if any. X is asked, not GTK: while
// a grab is active GTK has been told that the focus is out. GDK gives each toplevel a
// child window that takes the focus, so the focus window's ancestors are looked at too.
GtkWidget* focused_dialog(Display* display) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // The focus window may be gone by the time it is looked at.
  GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
  gdk_x11_display_error_trap_push(gdk_display);
  std::vector<Window> chain;
  for (Window w = focus; w != None && w != PointerRoot && chain.size() < 4;) {
    chain.push_back(w);
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    if (parent == root) break;
    w = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  if (chain.empty()) return nullptr;
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it != nullptr && found == nullptr; it = it->next) {
    if (!GTK_IS_DIALOG(it->data) || !gtk_widget_get_realized(GTK_WIDGET(it->data))) continue;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(it->data));
    if (!GDK_IS_X11_WINDOW(window)) continue;
    for (Window w : chain)
      if (GDK_WINDOW_XID(window) == w) found = GTK_WIDGET(it->data);
  }
  g_list_free(toplevels);
  return found;
}

// Hands a grabbed key to the dialog as if no grab had taken it, so that Esc and Enter
// answer the dialog the way they answer any dialog.
void forward_to(GtkWidget* dialog, const XKeyEvent& key) {
  GdkWindow* window = gtk_widget_get_window(dialog);
  GdkDisplay* display = gdk_window_get_display(window);
  GdkEvent* event = gdk_event_new(key.type == KeyPress ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = FALSE;
  event->key.time = guint32(key.time);
  event->key.state = key.state;
  event->key.hardware_keycode = guint16(key.keycode);
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  GdkModifierType consumed;
  gint group = 0;
  guint keyval = GDK_KEY_VoidSymbol;
  gdk_keymap_translate_keyboard_state(keymap, key.keycode, GdkModifierType(key.state), 0, &keyval,
                                      nullptr, &group, &consumed);
  event->key.keyval = keyval;
  event->key.group = guint8(group);
  event->key.is_modifier = FALSE;
  event->key.string = g_strdup("");
  event->key.length = 0;
  if (GdkSeat* seat = gdk_display_get_default_seat(display))
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  gdk_event_put(event);
  gdk_event_free(event);
}

GdkFilterReturn filter_keys(GdkXEvent* native, GdkEvent*, gpointer) {
  auto* event = static_cast<XEvent*>(native);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = event->xkey;
  // A dialog of the program's own that has the focus keeps its keys: Esc dismisses it there
  // instead of acting on the main window behind it.
  if (GtkWidget* dialog = focused_dialog(key.display)) {
    for (const Grab& grab : grabs().all) {
      if (grab.keycode == key.keycode && !grab.held) {
        forward_to(dialog, key);
        return GDK_FILTER_REMOVE;
      }
    }
  }
  const unsigned state = key.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
  for (Grab& grab : grabs().all) {
    if (grab.keycode != key.keycode) continue;
    HotKeyState reported;
    if (event->type == KeyPress) {
      if (state != grab.mods) continue;
      // A key held down repeats its press; only the first one counts.
      if (grab.held) return GDK_FILTER_REMOVE;
      grab.held = true;
      reported = HotKeyState::Pressed;
    } else {
      // A release comes with the modifiers as they are then (Alt may already be up), so it
      // is matched by the key alone, to the press that made it held.
      if (!grab.held) continue;
      if (is_autorepeat_release(key.display, key)) {
        XEvent repeat;
        XNextEvent(key.display, &repeat);  // the repeated press goes with it
        return GDK_FILTER_REMOVE;
      }
      grab.held = false;
      reported = HotKeyState::Released;
    }
    // The handler may register further shortcuts, so it gets copies, not the table's entry.
    const AppHandle app = grab.app;
    const HotKey hot_key = grab.key;
    const ShortcutHandler handler = grab.handler;
    if (handler) handler(app, hot_key, hot_key.id, reported);
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

// The shortcuts where no key can be grabbed; made on the first registration there, and kept
// for the life of the process (the desktop ends the portal's session with the connection).
shortcuts::ShortcutRouter*& router_slot() {
  static shortcuts::ShortcutRouter* router = nullptr;
  return router;
}

shortcuts::ShortcutRouter& router(const AppHandle& app) {
  auto& slot = router_slot();
  if (!slot) {
    // Without a session bus there is no portal to ask: the router says so, and the keys act
    // in the program's windows.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error) g_error_free(error);
    slot = new shortcuts::ShortcutRouter(
        bus, app.runtime().context().config.appIdentifier,
        [](const std::string& notice) { std::fprintf(stderr, "%s\n", notice.c_str()); });
    if (bus) g_object_unref(bus);
  }
  return *slot;
}

std::string describe(const HotKey& key) {
  return "shortcut " + std::to_string(key.id) + " (modifiers " + std::to_string(key.modifiers) +
         ", key " + std::to_string(key.key) + ")";
}

}  // namespace

// The parameters are taken by value as the facility interface declares them.
// NOLINTBEGIN(performance-unnecessary-value-param)
base::Result<void> grab_global_shortcuts(const AppHandle& app, std::vector<HotKey> keys,
                                         ShortcutHandler handler) {
  // NOLINTEND(performance-unnecessary-value-param)
  if (keys.empty()) return base::ok();
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display))
    return router(app).add(app, std::move(keys), std::move(handler));
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const Window root = DefaultRootWindow(display);
  Grabs& state = grabs();
  if (!state.filter_installed) {
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    state.num_lock = num_lock_mask(display);
    gdk_window_add_filter(gdk_get_default_root_window(), filter_keys, nullptr);
    state.filter_installed = true;
  }

  for (const HotKey& key : keys) {
    // The keyboard's key symbols are X's own numbers.
    const KeySym symbol = shortcuts::keysym_of(key.key);
    const KeyCode keycode = symbol == 0 ? 0 : XKeysymToKeycode(display, symbol);
    if (keycode == 0) return base::make_error("no key on this keyboard for " + describe(key));
    const unsigned mods = x_modifiers(key.modifiers);
    for (const Grab& grab : state.all)
      if (grab.keycode == keycode && grab.mods == mods)
        return base::make_error(describe(key) + " is already registered");

    // Another client's grab of the same combination answers BadAccess, asynchronously:
    // the trap's sync brings it back before the next key is tried.
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned variant : lock_variants(mods))
      XGrabKey(display, keycode, variant, root, False, GrabModeAsync, GrabModeAsync);
    if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
      // Undo the variants that did succeed, so that a refused shortcut holds nothing.
      gdk_x11_display_error_trap_push(gdk_display);
      for (unsigned variant : lock_variants(mods)) XUngrabKey(display, keycode, variant, root);
      gdk_x11_display_error_trap_pop_ignored(gdk_display);
      return base::make_error(describe(key) + " is held by another program");
    }
    state.all.push_back(Grab{app, key, keycode, mods, handler});
  }
  return base::ok();
}

shortcuts::ShortcutRouter* window_shortcuts() { return router_slot(); }

}  // namespace shell::gtk
