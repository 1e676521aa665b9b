// The notification-area icon with its menu, and their events.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"

namespace shell {

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  std::optional<std::string> accelerator;
};
struct Menu {
  std::vector<MenuItem> items;
};

base::Result<MenuItem> new_menu_item(const AppHandle& app, std::string id, std::string label,
                                     bool enabled, std::optional<std::string> accelerator);
base::Result<MenuItem> new_check_menu_item(const AppHandle& app, std::string id, std::string label,
                                           bool enabled, bool checked,
                                           std::optional<std::string> accelerator);
base::Result<Menu> new_menu_with_items(const AppHandle& app, std::vector<MenuItem> items);

struct MenuEvent {
  std::string id;
};

struct TrayPosition {
  double x = 0, y = 0;
};
struct TrayRect {
  double x = 0, y = 0, width = 0, height = 0;
};
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Up, Down };
  Kind kind = Kind::Click;
  std::string id;
  TrayPosition position;
  TrayRect rect;
  Button button = Button::Left;                // Click and DoubleClick
  ButtonState button_state = ButtonState::Up;  // Click
};

struct TrayIcon {
  AppHandle app;
  std::string id;
};

using TrayMenuHandler = std::function<void(const AppHandle& app, const MenuEvent& event)>;
using TrayIconHandler = std::function<void(const TrayIcon& icon, const TrayIconEvent& event)>;

struct TrayBuilder {
  std::string id;
  std::optional<std::string> tooltip;
  std::optional<RgbaIcon> icon;
  std::optional<Menu> menu;
  bool menu_on_left_click = true;
  TrayMenuHandler menu_handler;
  TrayIconHandler icon_handler;
};

TrayBuilder new_tray_builder_with_id(std::string id);
void set_tray_tooltip(TrayBuilder& builder, std::string tooltip);
void set_tray_icon(TrayBuilder& builder, RgbaIcon icon);
void set_tray_menu(TrayBuilder& builder, Menu menu);
void set_tray_menu_on_left_click(TrayBuilder& builder, bool on);
void set_tray_menu_handler(TrayBuilder& builder, TrayMenuHandler handler);
void set_tray_icon_handler(TrayBuilder& builder, TrayIconHandler handler);
base::Result<TrayIcon> build_tray_icon(TrayBuilder builder, const AppHandle& app);

}  // namespace shell
