// The StatusNotifierItem and its D-Bus menu against a watcher and a host of the test's own on a
// private bus: registration (and again after a panel restart), what a host reads, and what each
// of its calls does.
#include "shell/facilities/tray/status_notifier.h"

#include <gtest/gtest.h>

#include "fake_desktop.h"
#include "tests/support/wait.h"

namespace shell::tray {
namespace {

using namespace testing;
using Log = std::vector<std::string>;

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

MenuItem menu_item(std::string id, std::string label, bool checkable = false, bool enabled = true) {
  return MenuItem{std::move(id), std::move(label), enabled, checkable, false, std::nullopt};
}

// The program's menu, in its display order.
Menu program_menu() {
  return Menu{{menu_item("official_website", "Velmora官网"), menu_item("contact_us", "客服中心"),
               menu_item("full_screen", "全屏模式"), menu_item("mute", "静音模式", true),
               menu_item("refresh", "刷新"), menu_item("help", "使用帮助"),
               menu_item("version", "版本 1.0.7(检查更新)"), menu_item("quit", "退出")}};
}

// 32 x 32 pixels, each (x, y, 7) with an opacity of 200.
const std::vector<uint8_t>& icon_pixels() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(32 * 32 * 4);
    for (size_t i = 0; i < 32 * 32; ++i)
      p[i * 4] = uint8_t(i % 32), p[i * 4 + 1] = uint8_t(i / 32), p[i * 4 + 2] = 7,
            p[i * 4 + 3] = 200;
    return p;
  }();
  return pixels;
}

ItemSpec program_spec() {
  return ItemSpec{"cn.velmora.www", "tray", "qirvo游戏", RgbaIcon{icon_pixels(), 32, 32, nullptr},
                  program_menu(),   false};
}

std::string button_name(TrayIconEvent::Button b) {
  return b == TrayIconEvent::Button::Left     ? "Left"
         : b == TrayIconEvent::Button::Middle ? "Middle"
                                              : "Right";
}

class StatusNotifierTest : public ::testing::Test {
 protected:
  ~StatusNotifierTest() override {
    item.reset();
    g_object_unref(item_bus);
    g_object_unref(host);
  }

  // Makes the item; every handler writes what it got into the log. Unless the test is about the
  // watcher, the item's first report on it is awaited and left out of the log.
  void make(ItemSpec spec = program_spec(), bool watcher_test = false) {
    ItemHandlers handlers;
    handlers.icon_event = [this](const TrayIconEvent& e) {
      EXPECT_EQ(e.id, "tray");
      EXPECT_EQ(e.kind, TrayIconEvent::Kind::Click);
      log.push_back("icon " + button_name(e.button) +
                    (e.button_state == TrayIconEvent::ButtonState::Up ? " Up " : " Down ") +
                    std::to_string(int(e.position.x)) + "," + std::to_string(int(e.position.y)));
    };
    handlers.menu_event = [this](const MenuEvent& e) { log.push_back("menu " + e.id); };
    handlers.activation_token = [this](std::string t) { log.push_back("token " + t); };
    handlers.check_changed = [this](const std::string& id, bool on) {
      log.push_back("check " + id + " " + std::to_string(on));
    };
    handlers.shown = [this](bool on) { log.push_back("shown " + std::to_string(on)); };
    auto made = StatusNotifierItem::create(item_bus, std::move(spec), std::move(handlers));
    ASSERT_TRUE(made.ok()) << made.message();
    item = std::move(made.value());
    if (watcher_test) return;
    ASSERT_TRUE(test_support::loop_until([&] { return !log.empty(); }, kBound));
    EXPECT_EQ(take_log(), Log{"shown 0"});
  }

  Reply item_call(const std::string& method, GVariant* args) {
    return call(host, item->bus_name(), kItemPath, kItemInterface, method, args);
  }
  Reply menu_call(const std::string& method, GVariant* args) {
    return call(host, item->bus_name(), kMenuPath, kMenuInterface, method, args);
  }
  Variant item_property(const std::string& name) {
    return property(host, item->bus_name(), kItemPath, kItemInterface, name);
  }
  // The log since the last look at it.
  Log take_log() { return std::exchange(log, {}); }
  bool logged(const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  void wait_for(const std::string& line) {
    ASSERT_TRUE(test_support::loop_until([&] { return logged(line); }, kBound)) << line;
  }

  // The mute item's mark, as a host reads it.
  int mute_state() {
    Reply r = menu_call("GetProperty", g_variant_new("(is)", 4, "toggle-state"));
    if (!r.ok()) return -1;
    Variant value(g_variant_get_child_value(r.value.get(), 0));
    Variant inner(g_variant_get_variant(value.get()));
    return g_variant_get_int32(inner.get());
  }

  PrivateBus bus;
  GDBusConnection* item_bus = bus.connect();
  GDBusConnection* host = bus.connect();
  std::unique_ptr<StatusNotifierItem> item;
  Log log;
};

// ---- The watcher ----

TEST_F(StatusNotifierTest, RegistersWithTheWatcherAndAgainAfterItCameBack) {
  auto watcher = std::make_unique<FakeWatcher>(bus);
  make(program_spec(), true);
  EXPECT_TRUE(item->bus_name().starts_with("org.kde.StatusNotifierItem-"));
  wait_for("shown 1");
  EXPECT_EQ(watcher->items(), Log{item->bus_name()});
  EXPECT_TRUE(item->shown());

  // The panel ends: its watcher leaves the bus, and nothing shows the item.
  watcher.reset();
  wait_for("shown 0");
  EXPECT_FALSE(item->shown());

  // The panel is back: the new watcher gets the item again.
  take_log();
  watcher = std::make_unique<FakeWatcher>(bus);
  wait_for("shown 1");
  EXPECT_EQ(watcher->items(), Log{item->bus_name()});
  EXPECT_EQ(take_log(), Log{"shown 1"});
}

TEST_F(StatusNotifierTest, AWatcherThatComesLaterGetsTheItem) {
  make(program_spec(), true);
  // Without a watcher the item knows soon that nothing shows it; a host call still answers.
  wait_for("shown 0");
  EXPECT_TRUE(item_property("Id") != nullptr);
  EXPECT_EQ(take_log(), Log{"shown 0"});
  FakeWatcher watcher(bus);
  wait_for("shown 1");
  EXPECT_EQ(watcher.items(), Log{item->bus_name()});
}

TEST_F(StatusNotifierTest, ShownOnlyWhileTheWatcherReportsAHost) {
  FakeWatcher watcher(bus, /*host=*/false);
  make(program_spec(), true);
  wait_for("shown 0");
  EXPECT_EQ(watcher.items(), Log{item->bus_name()});
  watcher.set_host(true);
  wait_for("shown 1");
  EXPECT_EQ(take_log(), (Log{"shown 0", "shown 1"}));
  watcher.set_host(false);
  wait_for("shown 0");
  EXPECT_FALSE(item->shown());
}

TEST_F(StatusNotifierTest, AWatcherThatRefusesTheItemLeavesItUnshownUntilAnotherComes) {
  auto refusing = std::make_unique<FakeWatcher>(bus, true, /*refuse=*/true);
  make(program_spec(), true);
  ASSERT_TRUE(test_support::loop_until([&] { return refusing->attempts() == 1; }, kBound));
  // The refusal reaches the item before the watcher's leaving does.
  refusing.reset();
  FakeWatcher watcher(bus);
  wait_for("shown 1");
  EXPECT_EQ(take_log(), (Log{"shown 0", "shown 1"}));
}

// ---- What a host reads ----

TEST_F(StatusNotifierTest, CarriesItsIdTitleTooltipAndMenu) {
  make();
  const std::pair<const char*, const char*> strings[] = {
      {"Id", "cn.velmora.www"}, {"Title", "qirvo游戏"},    {"Category", "ApplicationStatus"},
      {"Status", "Active"},     {"Menu", "/MenuBar"},      {"IconName", ""},
      {"IconThemePath", ""},    {"AttentionIconName", ""}, {"OverlayIconName", ""},
  };
  for (auto [name, expected] : strings) {
    Variant value = item_property(name);
    ASSERT_TRUE(value) << name;
    EXPECT_STREQ(g_variant_get_string(value.get(), nullptr), expected) << name;
  }
  Variant is_menu = item_property("ItemIsMenu");
  ASSERT_TRUE(is_menu);
  EXPECT_FALSE(g_variant_get_boolean(is_menu.get()));

  Variant tooltip = item_property("ToolTip");
  ASSERT_TRUE(tooltip);
  EXPECT_STREQ(g_variant_get_type_string(tooltip.get()), "(sa(iiay)ss)");
  const gchar* title = nullptr;
  g_variant_get_child(tooltip.get(), 2, "&s", &title);
  EXPECT_STREQ(title, "qirvo游戏");

  Variant version = property(host, item->bus_name(), kMenuPath, kMenuInterface, "Version");
  ASSERT_TRUE(version);
  EXPECT_EQ(g_variant_get_uint32(version.get()), 3u);
}

TEST_F(StatusNotifierTest, TheIconComesAsArgbPixmapsAtTheSizesOfPanels) {
  make();
  Variant pixmaps = item_property("IconPixmap");
  ASSERT_TRUE(pixmaps);
  std::vector<int> sizes;
  for (size_t i = 0; i < g_variant_n_children(pixmaps.get()); ++i) {
    int32_t w = 0, h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps.get(), i, "(ii@ay)", &w, &h, &bytes);
    EXPECT_EQ(w, h);
    EXPECT_EQ(g_variant_get_size(bytes), size_t(w) * h * 4);
    sizes.push_back(w);
    if (w == 32) {
      // The pixel (3, 5) is alpha 200, then red 3, green 5, blue 7.
      const auto* data = static_cast<const uint8_t*>(g_variant_get_data(bytes));
      const uint8_t* px = data + (5 * 32 + 3) * 4;
      EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{200, 3, 5, 7}));
    }
    g_variant_unref(bytes);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32}));
}

TEST_F(StatusNotifierTest, WithoutAnIconOrAMenuItSaysItHasNone) {
  ItemSpec spec = program_spec();
  spec.icon.reset();
  spec.menu.reset();
  make(std::move(spec));
  Variant pixmaps = item_property("IconPixmap");
  ASSERT_TRUE(pixmaps);
  EXPECT_EQ(g_variant_n_children(pixmaps.get()), 0u);
  Variant menu = item_property("Menu");
  ASSERT_TRUE(menu);
  EXPECT_STREQ(g_variant_get_string(menu.get(), nullptr), "/");
  EXPECT_FALSE(
      menu_call("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0))).ok());
}

// ---- The menu's layout ----

struct LayoutItem {
  int32_t id;
  Variant props;
  std::vector<LayoutItem> children;
};
LayoutItem read_layout(GVariant* node) {
  LayoutItem out;
  GVariant* props = nullptr;
  GVariantIter* children = nullptr;
  g_variant_get(node, "(i@a{sv}av)", &out.id, &props, &children);
  out.props.reset(props);
  for (GVariant* child = nullptr; g_variant_iter_next(children, "v", &child);) {
    out.children.push_back(read_layout(child));
    g_variant_unref(child);
  }
  g_variant_iter_free(children);
  return out;
}
std::string string_of(const LayoutItem& item, const char* key) {
  const gchar* s = nullptr;
  return g_variant_lookup(item.props.get(), key, "&s", &s) ? s : "<none>";
}

TEST_F(StatusNotifierTest, TheLayoutHoldsTheEightItemsInOrder) {
  make();
  Reply r = menu_call("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_TRUE(r.ok()) << r.error;
  Variant root_node(g_variant_get_child_value(r.value.get(), 1));
  LayoutItem root = read_layout(root_node.get());
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(string_of(root, "children-display"), "submenu");
  const Menu menu = program_menu();
  ASSERT_EQ(root.children.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    const LayoutItem& child = root.children[i];
    SCOPED_TRACE(menu.items[i].id);
    EXPECT_EQ(child.id, int32_t(i + 1));
    EXPECT_EQ(string_of(child, "label"), menu.items[i].label);
    gboolean enabled = FALSE;
    EXPECT_TRUE(g_variant_lookup(child.props.get(), "enabled", "b", &enabled) && enabled);
    EXPECT_TRUE(child.children.empty());
    const bool check = menu.items[i].id == "mute";
    EXPECT_EQ(string_of(child, "toggle-type"), check ? "checkmark" : "<none>");
    int32_t state = -1;
    EXPECT_EQ(g_variant_lookup(child.props.get(), "toggle-state", "i", &state), check);
    if (check) {
      EXPECT_EQ(state, 0);
    }
  }
}

TEST_F(StatusNotifierTest, LayoutDepthPropertyFilterAndUnknownIds) {
  make();
  auto layout = [&](int32_t parent, int32_t depth, std::vector<const char*> names) {
    names.push_back(nullptr);
    return menu_call("GetLayout",
                     g_variant_new("(ii^as)", parent, depth, const_cast<char**>(names.data())));
  };
  Reply shallow = layout(0, 0, {});
  ASSERT_TRUE(shallow.ok());
  Variant node(g_variant_get_child_value(shallow.value.get(), 1));
  EXPECT_TRUE(read_layout(node.get()).children.empty());

  Reply one = layout(4, -1, {"label"});
  ASSERT_TRUE(one.ok());
  node.reset(g_variant_get_child_value(one.value.get(), 1));
  LayoutItem mute = read_layout(node.get());
  EXPECT_EQ(mute.id, 4);
  EXPECT_EQ(string_of(mute, "label"), "静音模式");
  EXPECT_EQ(g_variant_n_children(mute.props.get()), 1u);

  EXPECT_FALSE(layout(9, -1, {}).ok());
  EXPECT_FALSE(layout(-1, -1, {}).ok());

  const char* state[] = {"toggle-state", nullptr};
  const int32_t ids[] = {4, 99, 2};
  Reply group = menu_call(
      "GetGroupProperties",
      g_variant_new("(@ai^as)",
                    g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids, 3, sizeof(int32_t)),
                    const_cast<char**>(state)));
  ASSERT_TRUE(group.ok()) << group.error;
  EXPECT_EQ(printed(group.value.get()), "([(4, {'toggle-state': <0>}), (2, {})],)");

  Reply label = menu_call("GetProperty", g_variant_new("(is)", 2, "label"));
  ASSERT_TRUE(label.ok());
  EXPECT_EQ(printed(label.value.get()), "(<'客服中心'>,)");
  EXPECT_FALSE(menu_call("GetProperty", g_variant_new("(is)", 2, "toggle-state")).ok());
  EXPECT_FALSE(menu_call("GetProperty", g_variant_new("(is)", 12, "label")).ok());
}

TEST_F(StatusNotifierTest, LabelsShowTheirUnderscoresAndDisabledItemsDoNothing) {
  ItemSpec spec = program_spec();
  spec.menu =
      Menu{{menu_item("under", "a_b__c"), menu_item("off", "off", false, /*enabled=*/false)}};
  make(std::move(spec));
  Reply r = menu_call("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_TRUE(r.ok());
  Variant node(g_variant_get_child_value(r.value.get(), 1));
  LayoutItem root = read_layout(node.get());
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(string_of(root.children[0], "label"), "a__b____c");
  gboolean enabled = TRUE;
  EXPECT_TRUE(g_variant_lookup(root.children[1].props.get(), "enabled", "b", &enabled));
  EXPECT_FALSE(enabled);

  const auto click = [&](int32_t id) {
    return menu_call("Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  };
  EXPECT_TRUE(click(2).ok());
  EXPECT_TRUE(click(1).ok());
  wait_for("menu under");
  EXPECT_EQ(log, Log{"menu under"});
}

// ---- The host's calls ----

TEST_F(StatusNotifierTest, EachClickOfAHostIsItsEvent) {
  make();
  struct Case {
    const char* method;
    GVariant* args;
    Log logged;
  };
  const Case cases[] = {
      // xfce4-panel and Plasma call Activate when the left button comes up.
      {"Activate", g_variant_new("(ii)", 412, 7), {"icon Left Up 412,7"}},
      {"SecondaryActivate", g_variant_new("(ii)", 3, 4), {"icon Middle Up 3,4"}},
      // swaybar asks for the menu without drawing it: the right press, and no more.
      {"ContextMenu", g_variant_new("(ii)", 5, 6), {"icon Right Down 5,6"}},
      {"Scroll", g_variant_new("(is)", 120, "vertical"), {}},
      {"ProvideXdgActivationToken", g_variant_new("(s)", ""), {}},
  };
  for (const Case& c : cases) {
    Reply r = item_call(c.method, c.args);
    EXPECT_TRUE(r.ok()) << c.method << ": " << r.error;
    // Each call is handled before its answer comes back, so the log is complete now.
    EXPECT_EQ(take_log(), c.logged) << c.method;
  }
  // A call with other arguments, or of a method the item has not, is refused and does nothing.
  EXPECT_FALSE(item_call("Activate", g_variant_new("(s)", "412")).ok());
  EXPECT_FALSE(item_call("XAyatanaSecondaryActivate", g_variant_new("(u)", 0u)).ok());
  EXPECT_EQ(log, Log{});
}

TEST_F(StatusNotifierTest, TheHostsTokenComesBeforeTheClickItIsFor) {
  make();
  // Plasma and GNOME hand a token just before Activate and SecondaryActivate.
  ASSERT_TRUE(item_call("ProvideXdgActivationToken", g_variant_new("(s)", "kwin-42")).ok());
  ASSERT_TRUE(item_call("Activate", g_variant_new("(ii)", 0, 0)).ok());
  EXPECT_EQ(log, (Log{"token kwin-42", "icon Left Up 0,0"}));
}

TEST_F(StatusNotifierTest, AClickedItemIsItsMenuEventAndFlipsTheCheckMarkFirst) {
  make();
  SignalLog updates(host, item->bus_name(), kMenuInterface);
  const auto event = [&](int32_t id, const char* name) {
    return menu_call("Event", g_variant_new("(isvu)", id, name, g_variant_new_int32(0), 0u));
  };
  ASSERT_TRUE(event(1, "clicked").ok());
  ASSERT_TRUE(event(8, "clicked").ok());
  EXPECT_EQ(take_log(), (Log{"menu official_website", "menu quit"}));
  // Hovering and an item's own openings do nothing.
  ASSERT_TRUE(event(3, "hovered").ok());
  ASSERT_TRUE(event(3, "opened").ok());
  EXPECT_EQ(take_log(), Log{});

  ASSERT_TRUE(event(4, "clicked").ok());
  EXPECT_EQ(take_log(), (Log{"check mute 1", "menu mute"}));
  EXPECT_EQ(mute_state(), 1);
  ASSERT_TRUE(test_support::loop_until([&] { return updates.signals().size() == 1; }, kBound));
  EXPECT_EQ(updates.signals()[0].name, "ItemsPropertiesUpdated");
  const std::string update = printed(updates.signals()[0].args.get());
  EXPECT_NE(update.find("(4, {"), std::string::npos) << update;
  EXPECT_NE(update.find("'toggle-state': <1>"), std::string::npos) << update;

  ASSERT_TRUE(event(4, "clicked").ok());
  EXPECT_EQ(take_log(), (Log{"check mute 0", "menu mute"}));
  EXPECT_EQ(mute_state(), 0);

  // An unknown id is refused; in a group the others still act.
  EXPECT_FALSE(event(9, "clicked").ok());
  GVariantBuilder group;
  g_variant_builder_init(&group, G_VARIANT_TYPE("a(isvu)"));
  g_variant_builder_add(&group, "(isvu)", 42, "clicked", g_variant_new_int32(0), 0u);
  g_variant_builder_add(&group, "(isvu)", 5, "clicked", g_variant_new_int32(0), 0u);
  Reply r = menu_call("EventGroup", g_variant_new("(a(isvu))", &group));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(printed(r.value.get()), "([42],)");
  EXPECT_EQ(take_log(), Log{"menu refresh"});
}

TEST_F(StatusNotifierTest, EachOpeningOfTheHostsMenuIsOneRightPress) {
  make();
  const auto about_to_show = [&](int32_t id) {
    return menu_call("AboutToShow", g_variant_new("(i)", id));
  };
  const auto root_event = [&](const char* name) {
    return menu_call("Event", g_variant_new("(isvu)", 0, name, g_variant_new_int32(0), 0u));
  };
  // Plasma: AboutToShow of the root, then "opened".
  ASSERT_TRUE(about_to_show(0).ok());
  ASSERT_TRUE(root_event("opened").ok());
  EXPECT_EQ(take_log(), Log{"icon Right Down 0,0"});
  ASSERT_TRUE(root_event("closed").ok());
  // xfce4-panel: AboutToShowGroup with the root.
  const int32_t ids[] = {0};
  Reply group =
      menu_call("AboutToShowGroup",
                g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids, 1, 4)));
  ASSERT_TRUE(group.ok()) << group.error;
  EXPECT_EQ(printed(group.value.get()), "([], [])");
  EXPECT_EQ(take_log(), Log{"icon Right Down 0,0"});
  ASSERT_TRUE(root_event("closed").ok());
  // A host that only says "opened".
  ASSERT_TRUE(root_event("opened").ok());
  EXPECT_EQ(take_log(), Log{"icon Right Down 0,0"});
  // An item's own AboutToShow is no opening of the menu; an unknown id is refused.
  ASSERT_TRUE(about_to_show(3).ok());
  EXPECT_FALSE(about_to_show(77).ok());
  EXPECT_EQ(log, Log{});
}

TEST_F(StatusNotifierTest, AMarkSetElsewhereReachesTheHosts) {
  make();
  SignalLog updates(host, item->bus_name(), kMenuInterface);
  item->set_checked("mute", true);
  EXPECT_EQ(mute_state(), 1);
  ASSERT_TRUE(test_support::loop_until([&] { return updates.signals().size() == 1; }, kBound));
  // The same mark again, and an id that is no check item, tell nobody anything.
  item->set_checked("mute", true);
  item->set_checked("quit", true);
  item->set_checked("nothing", false);
  item->set_checked("mute", false);
  ASSERT_TRUE(test_support::loop_until([&] { return updates.signals().size() == 2; }, kBound));
  EXPECT_NE(printed(updates.signals()[1].args.get()).find("'toggle-state': <0>"),
            std::string::npos);
  EXPECT_EQ(mute_state(), 0);
  EXPECT_EQ(log, Log{});
}

}  // namespace
}  // namespace shell::tray
