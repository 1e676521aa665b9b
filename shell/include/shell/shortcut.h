// System-wide keyboard shortcuts: records, states and registration.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/result.h"
#include "shell/app.h"

namespace shell {

// Modifier bits of a shortcut record.
namespace modifiers {
inline constexpr uint32_t kAlt = 0x1;
inline constexpr uint32_t kAltGraph = 0x2;
inline constexpr uint32_t kCapsLock = 0x4;
inline constexpr uint32_t kControl = 0x8;
inline constexpr uint32_t kFn = 0x10;
inline constexpr uint32_t kFnLock = 0x20;
inline constexpr uint32_t kMeta = 0x40;
inline constexpr uint32_t kNumLock = 0x80;
inline constexpr uint32_t kScrollLock = 0x100;
inline constexpr uint32_t kShift = 0x200;
inline constexpr uint32_t kSymbol = 0x400;
inline constexpr uint32_t kSymbolLock = 0x800;
inline constexpr uint32_t kHyper = 0x1000;
inline constexpr uint32_t kSuper = 0x2000;
}  // namespace modifiers

// Key codes in the facility's numbering (named like the UI Events key codes).
namespace keys {
inline constexpr uint8_t kArrowLeft = 80;
inline constexpr uint8_t kArrowRight = 81;
inline constexpr uint8_t kEscape = 114;
inline constexpr uint8_t kF11 = 170;
}  // namespace keys

struct HotKey {
  uint32_t modifiers = 0;
  uint8_t key = 0;
  uint32_t id = 0;
  friend bool operator==(const HotKey&, const HotKey&) = default;
};
constexpr HotKey make_hot_key(uint32_t mods, uint8_t key) {
  return HotKey{mods, key, (mods << 16) | key};
}

enum class HotKeyState { Pressed = 0, Released = 1 };

using ShortcutHandler =
    std::function<void(const AppHandle& app, const HotKey& key, uint32_t id, HotKeyState state)>;

struct GlobalShortcutState {
  AppHandle app;
};
GlobalShortcutState get_global_shortcut_state(const AppHandle& app);
// Registers the records in order; stops at the first one refused and returns its error.
base::Result<void> register_global_shortcuts(const GlobalShortcutState& state,
                                             std::vector<HotKey> keys, ShortcutHandler handler);

}  // namespace shell
