// The notification-area icon on GTK: a GtkStatusIcon (XEmbed) with its menu and its events.
#include <memory>
#include <string>
#include <vector>

#include "facilities.h"
#include "shell/tray/tray_policy.h"

namespace shell::gtk {
namespace {

// GtkStatusIcon is the one GTK 3 icon that reports both buttons; it is deprecated, not gone.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// One built icon with what its signals need. Icons live as long as the process.
struct StatusIcon {
  StatusIcon(AppHandle owner_app, std::string icon_id)
      : app(std::move(owner_app)), id(std::move(icon_id)) {}
  AppHandle app;
  std::string id;
  bool menu_on_left_click = true;
  TrayMenuHandler menu_handler;
  TrayIconHandler icon_handler;
  GtkStatusIcon* icon = nullptr;
  GtkWidget* menu = nullptr;
};

struct ItemBinding {
  StatusIcon* owner;
  std::string id;
};

std::vector<std::unique_ptr<StatusIcon>>& icons() {
  static std::vector<std::unique_ptr<StatusIcon>> all;
  return all;
}

// The pixels are copied row by row, because a pixbuf's rows may be longer than the image.
GdkPixbuf* pixbuf_from(const RgbaIcon& image) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != size_t(image.width) * image.height * 4)
    return nullptr;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, int(image.width), int(image.height));
  if (pixbuf == nullptr) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
  const size_t row_bytes = size_t(image.width) * 4;
  for (uint32_t y = 0; y < image.height; ++y)
    std::copy_n(image.pixels.data() + y * row_bytes, row_bytes, rows + size_t(y) * stride);
  return pixbuf;
}

TrayIconEvent icon_event(const StatusIcon& owner, TrayIconEvent::Kind kind,
                         TrayIconEvent::Button button, TrayIconEvent::ButtonState state) {
  TrayIconEvent event;
  event.kind = kind;
  event.id = owner.id;
  event.button = button;
  event.button_state = state;
  GdkRectangle area{};
  if (gtk_status_icon_get_geometry(owner.icon, nullptr, &area, nullptr))
    event.rect = TrayRect{double(area.x), double(area.y), double(area.width), double(area.height)};
  GdkDisplay* display = gdk_display_get_default();
  if (GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr) {
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    event.position = TrayPosition{double(x), double(y)};
  }
  return event;
}

void deliver(StatusIcon* owner, TrayIconEvent::Kind kind, TrayIconEvent::Button button,
             TrayIconEvent::ButtonState state) {
  if (owner->icon_handler)
    owner->icon_handler(TrayIcon{owner->app, owner->id}, icon_event(*owner, kind, button, state));
}

void pop_up_menu(StatusIcon* owner) {
  if (owner->menu == nullptr) return;
  // The triggering event lets the menu take the pointer grab of the click that opened it.
  GdkEvent* trigger = gtk_get_current_event();
  gtk_menu_popup_at_pointer(GTK_MENU(owner->menu), trigger);
  if (trigger != nullptr) gdk_event_free(trigger);
}

// A right click: the press is reported first, then the menu opens at the pointer.
void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* owner = static_cast<StatusIcon*>(data);
  deliver(owner, TrayIconEvent::Kind::Click, TrayIconEvent::Button::Right,
          TrayIconEvent::ButtonState::Down);
  pop_up_menu(owner);
}

// Every press but the right one, which "popup-menu" stands for. GTK's "activate" is not
// used: it fires on the left press, while a left click acts when the button is released.
// Buttons other than the three (the side buttons) report nothing.
gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* owner = static_cast<StatusIcon*>(data);
  const auto button = tray::tray_button_of(event->button);
  if (!button) return FALSE;
  if (event->type == GDK_2BUTTON_PRESS) {
    deliver(owner, TrayIconEvent::Kind::DoubleClick, *button, TrayIconEvent::ButtonState::Down);
  } else if (event->type == GDK_BUTTON_PRESS && *button != TrayIconEvent::Button::Right) {
    deliver(owner, TrayIconEvent::Kind::Click, *button, TrayIconEvent::ButtonState::Down);
    if (*button == TrayIconEvent::Button::Left && owner->menu_on_left_click) pop_up_menu(owner);
  }
  return FALSE;
}

gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  if (const auto button = tray::tray_button_of(event->button))
    deliver(static_cast<StatusIcon*>(data), TrayIconEvent::Kind::Click, *button,
            TrayIconEvent::ButtonState::Up);
  return FALSE;
}

// GTK has already flipped a check item's mark when "activate" arrives.
void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<ItemBinding*>(data);
  if (binding->owner->menu_handler)
    binding->owner->menu_handler(binding->owner->app, MenuEvent{binding->id});
}

void free_binding(gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); }

GtkWidget* build_menu(StatusIcon* owner, const Menu& menu) {
  GtkWidget* widget = gtk_menu_new();
  for (const MenuItem& item : menu.items) {
    GtkWidget* entry = item.checkable ? gtk_check_menu_item_new_with_label(item.label.c_str())
                                      : gtk_menu_item_new_with_label(item.label.c_str());
    if (item.checkable) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
    gtk_widget_set_sensitive(entry, item.enabled);
    g_signal_connect_data(entry, "activate", G_CALLBACK(on_item_activate),
                          new ItemBinding{owner, item.id}, free_binding, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
  }
  gtk_widget_show_all(widget);
  // The menu is owned here, not by a parent widget, for the life of the icon.
  g_object_ref_sink(widget);
  return widget;
}

}  // namespace

base::Result<void> build_status_icon(const AppHandle& app, TrayBuilder builder) {
  if (gdk_display_get_default() == nullptr)
    return base::make_error("the notification-area icon needs a display");

  auto owner = std::make_unique<StatusIcon>(app, builder.id);
  owner->menu_on_left_click = builder.menu_on_left_click;
  owner->menu_handler = std::move(builder.menu_handler);
  owner->icon_handler = std::move(builder.icon_handler);

  GdkPixbuf* pixbuf = builder.icon ? pixbuf_from(*builder.icon) : nullptr;
  owner->icon = pixbuf != nullptr ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new();
  if (pixbuf != nullptr) g_object_unref(pixbuf);
  if (builder.tooltip) {
    gtk_status_icon_set_tooltip_text(owner->icon, builder.tooltip->c_str());
    // The title names the icon's embedded window, by which tools and tests find it.
    gtk_status_icon_set_title(owner->icon, builder.tooltip->c_str());
  }
  if (builder.menu) owner->menu = build_menu(owner.get(), *builder.menu);

  StatusIcon* raw = owner.get();
  g_signal_connect(owner->icon, "popup-menu", G_CALLBACK(on_popup_menu), raw);
  g_signal_connect(owner->icon, "button-press-event", G_CALLBACK(on_button_press), raw);
  g_signal_connect(owner->icon, "button-release-event", G_CALLBACK(on_button_release), raw);
  gtk_status_icon_set_visible(owner->icon, TRUE);
  icons().push_back(std::move(owner));
  return base::ok();
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace shell::gtk
