// System-wide shortcuts on X11: passive key grabs on the root window and a GDK event filter.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <array>
#include <string>
#include <vector>

#include "facilities.h"

namespace shell::gtk {
namespace {

// The facility's key numbering follows the order of the UI Events key codes; each entry is
// the X key symbol of that code, or NoSymbol where X has none.
struct KeyName {
  uint8_t code;
  KeySym symbol;
};
constexpr KeyName kKeySymbols[] = {
    {0, XK_grave},       {1, XK_backslash},  {2, XK_bracketleft}, {3, XK_bracketright},
    {4, XK_comma},       {5, XK_0},          {6, XK_1},           {7, XK_2},
    {8, XK_3},           {9, XK_4},          {10, XK_5},          {11, XK_6},
    {12, XK_7},          {13, XK_8},         {14, XK_9},          {15, XK_equal},
    {19, XK_a},          {20, XK_b},         {21, XK_c},          {22, XK_d},
    {23, XK_e},          {24, XK_f},         {25, XK_g},          {26, XK_h},
    {27, XK_i},          {28, XK_j},         {29, XK_k},          {30, XK_l},
    {31, XK_m},          {32, XK_n},         {33, XK_o},          {34, XK_p},
    {35, XK_q},          {36, XK_r},         {37, XK_s},          {38, XK_t},
    {39, XK_u},          {40, XK_v},         {41, XK_w},          {42, XK_x},
    {43, XK_y},          {44, XK_z},         {45, XK_minus},      {46, XK_period},
    {47, XK_apostrophe}, {48, XK_semicolon}, {49, XK_slash},      {52, XK_BackSpace},
    {54, XK_Menu},       {57, XK_Return},    {62, XK_space},      {63, XK_Tab},
    {72, XK_Delete},     {73, XK_End},       {74, XK_Help},       {75, XK_Home},
    {76, XK_Insert},     {77, XK_Page_Down}, {78, XK_Page_Up},    {79, XK_Down},
    {80, XK_Left},       {81, XK_Right},     {82, XK_Up},         {114, XK_Escape},
    {160, XK_F1},        {161, XK_F2},       {162, XK_F3},        {163, XK_F4},
    {164, XK_F5},        {165, XK_F6},       {166, XK_F7},        {167, XK_F8},
    {168, XK_F9},        {169, XK_F10},      {170, XK_F11},       {171, XK_F12},
};

constexpr KeySym symbol_of(uint8_t code) {
  for (const KeyName& name : kKeySymbols)
    if (name.code == code) return name.symbol;
  return NoSymbol;
}
static_assert(symbol_of(keys::kArrowLeft) == XK_Left && symbol_of(keys::kArrowRight) == XK_Right &&
              symbol_of(keys::kEscape) == XK_Escape && symbol_of(keys::kF11) == XK_F11);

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
    return base::make_error("global shortcuts need an X11 display");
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
    const KeySym symbol = symbol_of(key.key);
    const KeyCode keycode = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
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

}  // namespace shell::gtk
