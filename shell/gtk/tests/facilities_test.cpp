// The tray, shortcut and dialog facilities on a real X display, driven with xdotool.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break its declarations.
// clang-format off
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include "shell/gtk/facilities.h"
#include "shell/facilities/tray/tests/fake_desktop.h"
#include "shell/glib/main_loop.h"
#include "shell/runtime.h"
#include "shell/facilities/tray/status_notifier.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"
// clang-format on

namespace shell::gtk {
namespace {

using namespace std::chrono_literals;

// How long a wait for the display or the facilities may take.
constexpr std::chrono::milliseconds kBound = test_support::kPatience;

// A runtime that is never asked anything: the facilities only hand its handle back.
class QuietRuntime : public Runtime {
 public:
  const ApplicationContext& context() const override { return context_; }
  std::vector<std::string> window_labels() override { return {}; }
  bool has_window(std::string_view) override { return false; }
  base::Result<void> show_window(std::string_view) override { return refused(); }
  base::Result<void> hide_window(std::string_view) override { return refused(); }
  base::Result<void> unminimize_window(std::string_view) override { return refused(); }
  base::Result<void> set_window_focus(std::string_view) override { return refused(); }
  base::Result<void> set_window_full_screen(std::string_view, bool) override { return refused(); }
  base::Result<bool> is_window_maximizable(std::string_view) override { return refused(); }
  base::Result<bool> is_window_full_screen(std::string_view) override { return refused(); }
  base::Result<void> close_window(std::string_view) override { return refused(); }
  base::Result<void> set_window_title(std::string_view, std::string_view) override {
    return refused();
  }
  base::Result<void> set_window_resizable(std::string_view, bool) override { return refused(); }
  base::Result<void> set_window_maximizable(std::string_view, bool) override { return refused(); }
  base::Result<void> maximize_window(std::string_view) override { return refused(); }
  base::Result<void> run_script(std::string_view, std::string) override { return refused(); }
  base::Result<void> with_native_webview(std::string_view,
                                         std::function<void(NativeWebview&)>) override {
    return refused();
  }
  void add_window_event_listener(std::string_view, WindowEventHandler) override {}
  // The token is taken through the loop's queue, as the real runtime takes it.
  void use_activation_token(std::string token) override {
    post_to_ui([this, token] { tokens.push_back(token); });
  }
  void spawn_async_task(std::function<void()>) override {}
  void post_to_ui(std::function<void()> task) override { glib::post_to_main_loop(std::move(task)); }
  void exit_app(int) override {}
  [[noreturn]] void restart_app() override { std::abort(); }
  void clean_up_before_exit() override {}
  bool show_dialog_and_wait(const MessageDialog&) override { return false; }
  base::Result<void> build_tray(TrayBuilder) override { return refused(); }
  base::Result<void> register_global_shortcuts(std::vector<HotKey>, ShortcutHandler) override {
    return refused();
  }
  base::Result<void> spawn_process(const ProcessCommand&) override { return refused(); }

  std::vector<std::string> tokens;

 private:
  static base::Error refused() { return base::Error{"not in this test"}; }
  ApplicationContext context_;
};

class FacilityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  std::shared_ptr<QuietRuntime> runtime = std::make_shared<QuietRuntime>();
  AppHandle app{runtime};

  static void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    auto ran = test_support::run_to_end(std::move(args), kBound);
    ASSERT_EQ(ran.code, 0) << ran.output;
  }

  // The first mapped toplevel of this process whose GType is `type_name`.
  static GtkWidget* toplevel_of_type(const char* type_name, bool mapped = true) {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next) {
      auto* widget = GTK_WIDGET(it->data);
      if (std::string(G_OBJECT_TYPE_NAME(widget)) == type_name &&
          (!mapped || gtk_widget_get_mapped(widget)))
        found = widget;
    }
    g_list_free(all);
    return found;
  }
};

// ---- Tray ----

class TrayFacilityTest : public FacilityTest {
 protected:
  std::vector<TrayIconEvent> icon_events;
  // The tokens that the runtime had taken when each icon event came.
  std::vector<std::vector<std::string>> tokens_at_icon_events;
  std::vector<std::string> menu_events;

  TrayBuilder builder(bool menu_on_left_click) {
    TrayBuilder b;
    b.id = "tray";
    b.tooltip = "probe tray";
    RgbaIcon icon;
    static const std::vector<uint8_t> pixels(16 * 16 * 4, 0xC0);
    icon.pixels = pixels;
    icon.width = icon.height = 16;
    b.icon = icon;
    b.menu = Menu{{MenuItem{"first", "第一", true, false, false, std::nullopt},
                   MenuItem{"mute", "静音模式", true, true, false, std::nullopt},
                   MenuItem{"off", "off", false, false, false, std::nullopt},
                   MenuItem{"last", "last", true, false, false, std::nullopt}}};
    b.menu_on_left_click = menu_on_left_click;
    b.menu_handler = [this](const AppHandle&, const MenuEvent& e) { menu_events.push_back(e.id); };
    b.icon_handler = [this](const TrayIcon& icon, const TrayIconEvent& e) {
      EXPECT_EQ(icon.id, "tray");
      icon_events.push_back(e);
      tokens_at_icon_events.push_back(runtime->tokens);
    };
    return b;
  }

  // The icon's centre on the screen, once a tray host has embedded it and GTK has laid it
  // out at its real size (the first size reported is 1 x 1).
  std::pair<int, int> embedded_icon_centre() {
    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(test_support::loop_until(
        [&] {
          GtkWidget* plug = toplevel_of_type("GtkTrayIcon");
          GtkWidget* image = plug ? gtk_bin_get_child(GTK_BIN(plug)) : nullptr;
          if (!image) return false;
          w = gtk_widget_get_allocated_width(image);
          h = gtk_widget_get_allocated_height(image);
          // The host may still be re-making the window that holds the icon, which takes the
          // icon's window with it before GTK hears of that: a query then fails, and is made
          // again once the icon is embedded anew.
          GdkDisplay* display = gtk_widget_get_display(plug);
          gdk_x11_display_error_trap_push(display);
          gdk_window_get_origin(gtk_widget_get_window(plug), &x, &y);
          if (gdk_x11_display_error_trap_pop(display) != 0) return false;
          return w > 1 && h > 1;
        },
        kBound))
        << "no tray host embedded the icon";
    return {x + w / 2, y + h / 2};
  }

  GtkWidget* open_menu() { return toplevel_of_type("GtkWindow"); }
  bool menu_is_open() {
    GtkWidget* popup = open_menu();
    return popup && gtk_window_get_window_type(GTK_WINDOW(popup)) == GTK_WINDOW_POPUP &&
           GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(popup)));
  }

  void click(std::pair<int, int> at, int button) {
    xdotool({"mousemove", std::to_string(at.first), std::to_string(at.second), "click",
             std::to_string(button)});
  }
};

bool is_click(const TrayIconEvent& e, TrayIconEvent::Button button,
              TrayIconEvent::ButtonState state) {
  return e.kind == TrayIconEvent::Kind::Click && e.button == button && e.button_state == state;
}

TEST_F(TrayFacilityTest, LeftPressAndReleaseReportedEachWhenItHappensAndNoMenuOpens) {
  ASSERT_TRUE(build_status_icon(app, builder(false)).ok());
  const auto centre = embedded_icon_centre();
  xdotool(
      {"mousemove", std::to_string(centre.first), std::to_string(centre.second), "mousedown", "1"});
  ASSERT_TRUE(test_support::loop_until([&] { return !icon_events.empty(); }, kBound));
  // Everything the press causes is handled with it: the release is not reported before
  // the button comes up.
  test_support::loop_until([] { return !g_main_context_pending(nullptr); }, kBound);
  ASSERT_EQ(icon_events.size(), 1u);
  EXPECT_TRUE(
      is_click(icon_events[0], TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Down));
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(test_support::loop_until([&] { return icon_events.size() == 2; }, kBound));
  EXPECT_TRUE(
      is_click(icon_events[1], TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up));
  EXPECT_GT(icon_events[1].rect.width, 1);
  // A menu would have opened while the click was handled.
  EXPECT_FALSE(menu_is_open());
}

TEST_F(TrayFacilityTest, RightClickOpensTheMenuWhoseItemsReportTheirIds) {
  ASSERT_TRUE(build_status_icon(app, builder(false)).ok());
  const auto centre = embedded_icon_centre();
  click(centre, 3);
  ASSERT_TRUE(test_support::loop_until([&] { return menu_is_open(); }, kBound))
      << "the menu did not open";
  ASSERT_FALSE(icon_events.empty());
  EXPECT_TRUE(is_click(icon_events.front(), TrayIconEvent::Button::Right,
                       TrayIconEvent::ButtonState::Down));
  for (const auto& e : icon_events) EXPECT_NE(e.button, TrayIconEvent::Button::Left);

  // The second item is the check item: GTK flips its mark before the event arrives.
  xdotool({"key", "Down", "Down", "Return"});
  ASSERT_TRUE(test_support::loop_until([&] { return !menu_events.empty(); }, kBound));
  EXPECT_EQ(menu_events, std::vector<std::string>{"mute"});

  // The disabled item is skipped by the keyboard: Down three times reaches "last".
  click(centre, 3);
  ASSERT_TRUE(test_support::loop_until([&] { return menu_is_open(); }, kBound));
  xdotool({"key", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(test_support::loop_until([&] { return menu_events.size() == 2; }, kBound));
  EXPECT_EQ(menu_events.back(), "last");
}

TEST_F(TrayFacilityTest, TheSideButtonsAreNoneOfTheThree) {
  ASSERT_TRUE(build_status_icon(app, builder(false)).ok());
  const auto centre = embedded_icon_centre();
  click(centre, 8);
  click(centre, 9);
  // X delivers the clicks in order: once the middle click is reported, the others were handled.
  click(centre, 2);
  ASSERT_TRUE(test_support::loop_until([&] { return icon_events.size() >= 2; }, kBound));
  test_support::loop_until([] { return !g_main_context_pending(nullptr); }, kBound);
  ASSERT_EQ(icon_events.size(), 2u);
  EXPECT_TRUE(
      is_click(icon_events[0], TrayIconEvent::Button::Middle, TrayIconEvent::ButtonState::Down));
  EXPECT_TRUE(
      is_click(icon_events[1], TrayIconEvent::Button::Middle, TrayIconEvent::ButtonState::Up));
}

// The GTK menu's check item "mute", wherever its menu is.
GtkCheckMenuItem* gtk_mute_item() {
  GtkCheckMenuItem* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it && !found; it = it->next) {
    GtkWidget* child = GTK_IS_BIN(it->data) ? gtk_bin_get_child(GTK_BIN(it->data)) : nullptr;
    if (child == nullptr || !GTK_IS_MENU(child)) continue;
    GList* entries = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* e = entries; e; e = e->next)
      if (GTK_IS_CHECK_MENU_ITEM(e->data)) found = GTK_CHECK_MENU_ITEM(e->data);
    g_list_free(entries);
  }
  g_list_free(all);
  return found;
}

TEST_F(TrayFacilityTest, AWatcherThatComesTakesTheIconOverWithItsCheckMark) {
  ASSERT_TRUE(build_status_icon(app, builder(false)).ok());
  const auto centre = embedded_icon_centre();
  // Muted through the XEmbed icon's menu first.
  click(centre, 3);
  ASSERT_TRUE(test_support::loop_until([&] { return menu_is_open(); }, kBound));
  xdotool({"key", "Down", "Down", "Return"});
  ASSERT_TRUE(test_support::loop_until([&] { return !menu_events.empty(); }, kBound));

  // A panel with a StatusNotifierWatcher comes: the item registers, and the XEmbed icon goes, so
  // that the panel does not show two.
  const std::string session = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  tray::testing::FakeWatcher watcher(session);
  ASSERT_TRUE(test_support::loop_until([&] { return watcher.items().size() == 1; }, kBound));
  ASSERT_TRUE(
      test_support::loop_until([&] { return toplevel_of_type("GtkTrayIcon") == nullptr; }, kBound))
      << "the XEmbed icon stayed";

  // The host's menu shows the mark that the XEmbed menu set; a click there clears it in both.
  GDBusConnection* host = tray::testing::connect_to(session);
  const std::string item = watcher.items()[0];
  auto mark = [&] {
    auto r = tray::testing::call(host, item, tray::kMenuPath, "com.canonical.dbusmenu",
                                 "GetProperty", g_variant_new("(is)", 2, "toggle-state"));
    return r.ok() ? tray::testing::printed(r.value.get()) : r.error;
  };
  EXPECT_EQ(mark(), "(<1>,)");
  ASSERT_TRUE(tray::testing::call(host, item, tray::kMenuPath, "com.canonical.dbusmenu", "Event",
                                  g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u))
                  .ok());
  ASSERT_TRUE(test_support::loop_until([&] { return menu_events.size() == 2; }, kBound));
  EXPECT_EQ(menu_events, (std::vector<std::string>{"mute", "mute"}));
  EXPECT_EQ(mark(), "(<0>,)");
  ASSERT_NE(gtk_mute_item(), nullptr);
  EXPECT_FALSE(gtk_check_menu_item_get_active(gtk_mute_item()));

  // The host's token reaches the runtime before the left click it comes with.
  ASSERT_TRUE(tray::testing::call(host, item, tray::kItemPath, "org.kde.StatusNotifierItem",
                                  "ProvideXdgActivationToken", g_variant_new("(s)", "token-7"))
                  .ok());
  icon_events.clear();
  ASSERT_TRUE(tray::testing::call(host, item, tray::kItemPath, "org.kde.StatusNotifierItem",
                                  "Activate", g_variant_new("(ii)", 5, 6))
                  .ok());
  ASSERT_TRUE(test_support::loop_until([&] { return !icon_events.empty(); }, kBound));
  EXPECT_TRUE(
      is_click(icon_events[0], TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up));
  EXPECT_EQ(tokens_at_icon_events.back(), std::vector<std::string>{"token-7"});
  g_object_unref(host);
}

TEST_F(TrayFacilityTest, LeftClickOpensTheMenuWhenSoSet) {
  ASSERT_TRUE(build_status_icon(app, builder(true)).ok());
  click(embedded_icon_centre(), 1);
  ASSERT_TRUE(test_support::loop_until([&] { return menu_is_open(); }, kBound));
  xdotool({"key", "Down", "Return"});
  ASSERT_TRUE(test_support::loop_until([&] { return !menu_events.empty(); }, kBound));
  EXPECT_EQ(menu_events.front(), "first");
}

// ---- Global shortcuts ----

class ShortcutFacilityTest : public FacilityTest {
 protected:
  struct Seen {
    HotKey key;
    HotKeyState state;
  };
  std::vector<Seen> seen;
  ShortcutHandler handler() {
    return [this](const AppHandle&, const HotKey& key, uint32_t id, HotKeyState state) {
      EXPECT_EQ(id, key.id);
      seen.push_back({key, state});
    };
  }
  size_t count(const HotKey& key, HotKeyState state) const {
    size_t n = 0;
    for (const auto& s : seen) n += s.key == key && s.state == state;
    return n;
  }
  static constexpr HotKey kF11 = make_hot_key(0, keys::kF11);
  static constexpr HotKey kEscape = make_hot_key(0, keys::kEscape);
  static constexpr HotKey kAltRight = make_hot_key(modifiers::kAlt, keys::kArrowRight);
};

TEST_F(ShortcutFacilityTest, EachKeyGivesOnePressAndOneRelease) {
  ASSERT_TRUE(grab_global_shortcuts(app, {kF11, kEscape, kAltRight}, handler()).ok());
  // Plain Right Arrow and Alt + Left Arrow are not Alt + Right Arrow; the last F11 marks the
  // end of the sequence, since X delivers the keys in order.
  xdotool({"key", "F11", "Escape", "alt+Right", "Right", "alt+Left", "F11"});
  ASSERT_TRUE(
      test_support::loop_until([&] { return count(kF11, HotKeyState::Released) == 2; }, kBound));
  EXPECT_EQ(count(kEscape, HotKeyState::Pressed), 1u);
  EXPECT_EQ(count(kEscape, HotKeyState::Released), 1u);
  EXPECT_EQ(count(kAltRight, HotKeyState::Pressed), 1u);
  EXPECT_EQ(count(kAltRight, HotKeyState::Released), 1u);
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[0].state, HotKeyState::Pressed);
  EXPECT_EQ(seen[1].state, HotKeyState::Released);
}

TEST_F(ShortcutFacilityTest, HoldingAKeyPressesItOnce) {
  // Counts what X delivers, before the facility filters the repeats out.
  static int raw_presses = 0;
  gdk_window_add_filter(
      gdk_get_default_root_window(),
      [](GdkXEvent* native, GdkEvent*, gpointer) {
        auto* e = static_cast<XEvent*>(native);
        if (e->type == KeyPress) ++raw_presses;
        return GDK_FILTER_CONTINUE;
      },
      nullptr);
  ASSERT_TRUE(grab_global_shortcuts(app, {kF11}, handler()).ok());
  xdotool({"keydown", "F11"});
  ASSERT_TRUE(test_support::loop_until(
      [&] { return count(kF11, HotKeyState::Pressed) == 1 && raw_presses >= 5; }, kBound))
      << "raw presses: " << raw_presses;
  EXPECT_EQ(count(kF11, HotKeyState::Released), 0u);
  xdotool({"keyup", "F11"});
  ASSERT_TRUE(
      test_support::loop_until([&] { return count(kF11, HotKeyState::Released) == 1; }, kBound));
  EXPECT_EQ(count(kF11, HotKeyState::Pressed), 1u);
}

TEST_F(ShortcutFacilityTest, RegistrationStopsAtAKeyAnotherProgramHolds) {
  // Another client holds F11 in every lock variant, as a second instance would.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const KeyCode f11 = XKeysymToKeycode(other, XK_F11);
  for (unsigned mods : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
    XGrabKey(other, f11, mods, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  auto result = grab_global_shortcuts(app, {kAltRight, kF11, kEscape}, handler());
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.message().find("170"), std::string::npos) << result.message();

  // Alt + Right Arrow before it stays registered; Escape after it was never tried.
  xdotool({"key", "alt+Right"});
  ASSERT_TRUE(test_support::loop_until([&] { return count(kAltRight, HotKeyState::Released) == 1; },
                                       kBound));
  static int escape_errors = 0;
  auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return ++escape_errors, 0; });
  XGrabKey(other, XKeysymToKeycode(other, XK_Escape), 0, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  XSetErrorHandler(previous);
  EXPECT_EQ(escape_errors, 0);
  XCloseDisplay(other);
}

TEST_F(ShortcutFacilityTest, RefusesUnknownKeysAndDuplicates) {
  auto unknown = grab_global_shortcuts(app, {make_hot_key(0, 214)}, handler());
  EXPECT_FALSE(unknown.ok());
  ASSERT_TRUE(grab_global_shortcuts(app, {kEscape}, handler()).ok());
  auto again = grab_global_shortcuts(app, {kEscape}, handler());
  EXPECT_FALSE(again.ok());
  EXPECT_NE(again.message().find("already"), std::string::npos) << again.message();
}

// ---- Dialogs ----

// Whether the X server's input focus is in `widget`'s toplevel (or a child window of it, as
// GDK gives each toplevel a focus child). GTK may call a window active a little before the
// server has moved the focus, and keys go where the server's focus is.
bool has_x_focus(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return false;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  gdk_x11_display_error_trap_push(gdk_window_get_display(window));
  bool found = false;
  for (int depth = 0; focus != None && focus != PointerRoot && depth < 4 && !found; ++depth) {
    if (focus == GDK_WINDOW_XID(window)) found = true;
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    focus = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(window));
  return found;
}

class DialogFacilityTest : public FacilityTest {
 protected:
  MessageDialog prompt() {
    MessageDialog d = new_message_dialog(get_dialog_state(app), "确认要关闭该应用吗? %s%n");
    d.title = "varuvider";
    d.buttons.kind = MessageDialogButtons::Kind::ok_cancel_custom;
    d.buttons.accept_label = "最小化到系统托盘";
    d.buttons.decline_label = "关闭应用";
    return d;
  }
  // Shows the dialog, waits until it has the keyboard, presses `keys` and returns the answer.
  std::optional<bool> answer_with(const MessageDialog& dialog, std::vector<std::string> keys) {
    std::optional<bool> answer;
    int answers = 0;
    run_message_dialog(dialog, nullptr, [&](bool a) {
      answer = a;
      ++answers;
    });
    GtkWidget* shown = nullptr;
    EXPECT_TRUE(test_support::loop_until(
        [&] {
          shown = toplevel_of_type("GtkMessageDialog");
          return shown && gtk_window_is_active(GTK_WINDOW(shown)) && has_x_focus(shown);
        },
        kBound));
    if (!shown) return std::nullopt;
    keys.insert(keys.begin(), "key");
    xdotool(keys);
    EXPECT_TRUE(test_support::loop_until([&] { return answer.has_value(); }, kBound));
    test_support::loop_until([&] { return toplevel_of_type("GtkMessageDialog", false) == nullptr; },
                             kBound);
    EXPECT_EQ(answers, 1);
    return answer;
  }
};

TEST_F(DialogFacilityTest, ShowsTheTextsAsGivenWithTheAcceptButtonFirst) {
  run_message_dialog(prompt(), nullptr, [](bool) {});
  GtkWidget* shown = nullptr;
  ASSERT_TRUE(test_support::loop_until(
      [&] { return (shown = toplevel_of_type("GtkMessageDialog")) != nullptr; }, kBound));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown)), "varuvider");
  gchar* text = nullptr;
  g_object_get(shown, "text", &text, nullptr);
  EXPECT_STREQ(text, "确认要关闭该应用吗? %s%n");  // shown as text, never read as a format
  g_free(text);
  GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT);
  GtkWidget* decline = gtk_dialog_get_widget_for_response(GTK_DIALOG(shown), GTK_RESPONSE_REJECT);
  ASSERT_TRUE(accept && decline);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(accept)), "最小化到系统托盘");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(decline)), "关闭应用");
  GtkAllocation a, d;
  test_support::loop_until([&] { return gtk_widget_get_mapped(accept); }, kBound);
  gtk_widget_get_allocation(accept, &a);
  gtk_widget_get_allocation(decline, &d);
  EXPECT_LT(a.x, d.x);
  gtk_widget_destroy(shown);
}

TEST_F(DialogFacilityTest, EachKindShowsItsOwnIconFromTheIconTheme) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  std::vector<std::string> names;
  for (MessageDialogKind kind :
       {MessageDialogKind::info, MessageDialogKind::warning, MessageDialogKind::error}) {
    MessageDialog d = prompt();
    d.kind = kind;
    run_message_dialog(d, nullptr, [](bool) {});
    GtkWidget* shown = nullptr;
    ASSERT_TRUE(test_support::loop_until(
        [&] { return (shown = toplevel_of_type("GtkMessageDialog")) != nullptr; }, kBound));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(shown));
    G_GNUC_END_IGNORE_DEPRECATIONS
    ASSERT_TRUE(image && GTK_IS_IMAGE(image));
    EXPECT_TRUE(gtk_widget_get_mapped(image));
    const gchar* name = nullptr;
    gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
    ASSERT_NE(name, nullptr);
    names.push_back(name);
    // The theme has it, so the dialog draws a picture rather than the missing-image sign.
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, name)) << name;
    gtk_widget_destroy(shown);
    test_support::loop_until([&] { return toplevel_of_type("GtkMessageDialog", false) == nullptr; },
                             kBound);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"dialog-information", "dialog-warning", "dialog-error"}));
}

TEST_F(DialogFacilityTest, EnterAcceptsEscapeAndTheDeclineButtonDecline) {
  EXPECT_EQ(answer_with(prompt(), {"Return"}), true);
  EXPECT_EQ(answer_with(prompt(), {"Escape"}), false);
  EXPECT_EQ(answer_with(prompt(), {"Tab", "space"}), false);
  MessageDialog help = prompt();
  help.buttons = MessageDialogButtons{};
  EXPECT_EQ(answer_with(help, {"Return"}), true);
}

TEST_F(DialogFacilityTest, AFocusedDialogKeepsTheKeysThatShortcutsHold) {
  std::vector<HotKeyState> shortcut_calls;
  ASSERT_TRUE(grab_global_shortcuts(app, {make_hot_key(0, keys::kEscape)},
                                    [&](const AppHandle&, const HotKey&, uint32_t, HotKeyState s) {
                                      shortcut_calls.push_back(s);
                                    })
                  .ok());
  EXPECT_EQ(answer_with(prompt(), {"Escape"}), false);
  EXPECT_TRUE(shortcut_calls.empty());
  // With no dialog in front the shortcut has the key again.
  xdotool({"key", "Escape"});
  ASSERT_TRUE(test_support::loop_until([&] { return shortcut_calls.size() == 2; }, kBound));
}

TEST_F(DialogFacilityTest, ADialogDestroyedUnansweredDeclinesOnce) {
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  std::vector<bool> answers;
  run_message_dialog(prompt(), GTK_WINDOW(parent), [&](bool a) { answers.push_back(a); });
  ASSERT_TRUE(test_support::loop_until(
      [&] { return toplevel_of_type("GtkMessageDialog") != nullptr; }, kBound));
  gtk_widget_destroy(parent);  // the dialog goes with its parent
  ASSERT_TRUE(test_support::loop_until([&] { return !answers.empty(); }, kBound));
  EXPECT_EQ(answers, std::vector<bool>{false});
}

}  // namespace
}  // namespace shell::gtk
