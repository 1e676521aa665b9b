// The key numbering, the decision on keys of the program's windows, the press filter, and the
// router with no portal to ask: every shortcut then acts in the windows.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <string>
#include <vector>

#include "shell/facilities/shortcuts/key_codes.h"
#include "shell/facilities/shortcuts/router.h"
#include "shell/facilities/shortcuts/window_keys.h"
#include "shell/headless/headless_runtime.h"

namespace shell::shortcuts {
namespace {

constexpr HotKey kF11 = make_hot_key(0, keys::kF11);
constexpr HotKey kEscape = make_hot_key(0, keys::kEscape);
constexpr HotKey kAltRight = make_hot_key(modifiers::kAlt, keys::kArrowRight);
const std::vector<HotKey> kProgramKeys = {kF11, kEscape, kAltRight};

TEST(KeyCodes, KeySymbolsAndTriggers) {
  EXPECT_EQ(keysym_of(keys::kF11), uint32_t(XKB_KEY_F11));
  EXPECT_EQ(keysym_of(16), 0u) << "a code without a key";
  EXPECT_EQ(key_of_keysym(XKB_KEY_Escape), keys::kEscape);
  EXPECT_EQ(key_of_keysym(XKB_KEY_R), key_of_keysym(XKB_KEY_r)) << "letters in either case";
  EXPECT_EQ(key_of_keysym(XKB_KEY_Hangul), std::nullopt);

  struct Case {
    HotKey key;
    const char* trigger;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{
           {kF11, "F11", "F11"},
           {kEscape, "Escape", "Escape"},
           {kAltRight, "ALT+Right", "Alt+Right"},
           // Meta and Super are one key; the lock bits are no part of a shortcut.
           {make_hot_key(
                modifiers::kMeta | modifiers::kShift | modifiers::kControl | modifiers::kNumLock,
                36),
            "CTRL+SHIFT+LOGO+r", "Ctrl+Shift+Super+r"},
       }) {
    EXPECT_EQ(trigger_of(c.key), c.trigger);
    EXPECT_EQ(key_text(c.key), c.text);
  }
  EXPECT_EQ(portal_id(kAltRight), "alt-right");
}

TEST(WindowKeys, DecisionTable) {
  using Kind = WindowKeyAction::Kind;
  const uint8_t f5 = *key_of_keysym(XKB_KEY_F5);
  const uint8_t r = *key_of_keysym(XKB_KEY_r);
  struct Case {
    uint8_t key;
    uint32_t mods;
    std::vector<HotKey> in_window;
    WindowKeyAction expected;
  };
  const std::vector<Case> cases = {
      {f5, 0, {}, {Kind::reload, {}}},
      {r, modifiers::kControl, {}, {Kind::reload, {}}},
      {r, modifiers::kControl | modifiers::kCapsLock, {}, {Kind::reload, {}}},
      {r, modifiers::kControl | modifiers::kShift, {}, {}},
      {r, 0, {}, {}},
      {f5, modifiers::kAlt, {}, {}},
      {keys::kArrowLeft, modifiers::kAlt, {}, {Kind::back, {}}},
      {keys::kArrowLeft, modifiers::kAlt | modifiers::kNumLock, {}, {Kind::back, {}}},
      {keys::kArrowLeft, 0, {}, {}},
      {keys::kArrowLeft, modifiers::kAlt | modifiers::kControl, {}, {}},
      // The program's shortcuts act in its windows only where the desktop does not hold them.
      {keys::kArrowRight, modifiers::kAlt, {}, {}},
      {keys::kArrowRight, modifiers::kAlt, kProgramKeys, {Kind::shortcut, kAltRight}},
      {keys::kArrowRight, 0, kProgramKeys, {}},
      {keys::kF11, 0, kProgramKeys, {Kind::shortcut, kF11}},
      {keys::kF11, modifiers::kShift, kProgramKeys, {}},
      {keys::kEscape, modifiers::kCapsLock, kProgramKeys, {Kind::shortcut, kEscape}},
      {keys::kEscape, 0, {kF11}, {}},
      // A shortcut on a browser key wins over it.
      {f5, 0, {make_hot_key(0, f5)}, {Kind::shortcut, make_hot_key(0, f5)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decide_window_key(c.key, c.mods, c.in_window), c.expected)
        << "key " << int(c.key) << " modifiers " << c.mods;
}

TEST(PressFilter, OnePressAndOneReleaseForEachHold) {
  PressFilter filter;
  EXPECT_TRUE(filter.press(kAltRight));
  EXPECT_FALSE(filter.press(kAltRight)) << "a repeat";
  EXPECT_TRUE(filter.press(kF11));
  // Alt may be up before the arrow: the release is matched by the key alone.
  EXPECT_EQ(filter.release(keys::kArrowRight), kAltRight);
  EXPECT_EQ(filter.release(keys::kArrowRight), std::nullopt);
  EXPECT_TRUE(filter.press(kAltRight));
  EXPECT_EQ(filter.release_all(), (std::vector<HotKey>{kF11, kAltRight}));
  EXPECT_EQ(filter.release(keys::kF11), std::nullopt);
}

struct Delivered {
  HotKey key;
  HotKeyState state;
  friend bool operator==(const Delivered&, const Delivered&) = default;
};

TEST(ShortcutRouter, WithoutABusEveryShortcutActsInTheWindowsAndItSaysSoOnce) {
  auto runtime = headless::HeadlessRuntime::create();
  std::vector<std::string> notices;
  ShortcutRouter router(nullptr, "cn.velmora.www",
                        [&](const std::string& text) { notices.push_back(text); });
  std::vector<Delivered> delivered;
  ShortcutHandler handler = [&](const AppHandle&, const HotKey& key, uint32_t id,
                                HotKeyState state) {
    EXPECT_EQ(id, key.id);
    delivered.push_back({key, state});
  };
  ASSERT_TRUE(router.add(runtime->handle(), kProgramKeys, handler).ok());
  EXPECT_EQ(router.in_window(), kProgramKeys);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("no system-wide shortcuts"), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("F11, Escape, Alt+Right"), std::string::npos) << notices[0];

  router.window_press(kF11);
  router.window_press(kF11);
  router.window_release(keys::kF11);
  router.window_release(keys::kF11);
  router.window_press(kAltRight);
  router.window_focus_lost();
  router.window_release(keys::kArrowRight);
  using S = HotKeyState;
  EXPECT_EQ(delivered, (std::vector<Delivered>{{kF11, S::Pressed},
                                               {kF11, S::Released},
                                               {kAltRight, S::Pressed},
                                               {kAltRight, S::Released}}));

  // A key registered twice, or one without a key, is refused; the ones before it stay, and
  // nothing more is said.
  const HotKey f12 = make_hot_key(0, 171);
  auto again = router.add(runtime->handle(), {f12, kEscape}, handler);
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().message.find("already registered"), std::string::npos);
  EXPECT_FALSE(router.add(runtime->handle(), {make_hot_key(0, 16)}, handler).ok());
  EXPECT_EQ(router.in_window().size(), 4u);
  EXPECT_EQ(notices.size(), 1u);
  runtime->release_handlers();
}

}  // namespace
}  // namespace shell::shortcuts
