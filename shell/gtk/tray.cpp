// The notification-area icon on GTK: a StatusNotifierItem wherever a host shows one, else on X11
// a GtkStatusIcon (XEmbed) with its GTK menu; the events of both go to the builder's handlers.
#include <gdk/gdkx.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "facilities.h"
#include "shell/facilities/tray/status_notifier.h"
#include "shell/facilities/tray/tray_policy.h"
#include "shell/runtime.h"

namespace shell::gtk {
namespace {

// GtkStatusIcon is the one GTK 3 icon that reports both buttons; it is deprecated, not gone.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct NotificationIcon;

// A GTK menu item and what its "activate" signal needs.
struct ItemBinding {
  NotificationIcon* owner;
  std::string id;
  GtkWidget* widget = nullptr;
  gulong handler = 0;
};

// One built icon with what its two paths need. Icons live as long as the process.
struct NotificationIcon {
  NotificationIcon(AppHandle owner_app, TrayBuilder built)
      : app(std::move(owner_app)), builder(std::move(built)) {}
  AppHandle app;
  TrayBuilder builder;
  bool x11 = false;
  tray::TrayPath path = tray::TrayPath::undecided;
  std::unique_ptr<tray::StatusNotifierItem> item;
  GtkStatusIcon* icon = nullptr;
  GtkWidget* menu = nullptr;
  std::vector<std::unique_ptr<ItemBinding>> bindings;
};

// Never destroyed: an icon answers its host until the process has ended, exit included.
std::vector<std::unique_ptr<NotificationIcon>>& icons() {
  static auto* all = new std::vector<std::unique_ptr<NotificationIcon>>;
  return *all;
}

// The pixels are copied row by row, because a pixbuf's rows may be longer than the image.
GdkPixbuf* pixbuf_from(const RgbaIcon& image) {
  if (!is_well_formed(image)) return nullptr;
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

void deliver(NotificationIcon* owner, const TrayIconEvent& event) {
  if (owner->builder.icon_handler)
    owner->builder.icon_handler(TrayIcon{owner->app, owner->builder.id}, event);
}

void deliver_menu_event(NotificationIcon* owner, const std::string& id) {
  if (owner->builder.menu_handler) owner->builder.menu_handler(owner->app, MenuEvent{id});
}

// ---- The XEmbed icon ----

// The icon's window sits inside the tray host's, which the host may destroy at any time,
// taking the icon's window with it before GTK hears of that: a request on it then meets an X
// error, which untrapped ends the program. Whatever the program asks of that window runs
// under this trap.
class IconWindowTrap {
 public:
  explicit IconWindowTrap(GdkDisplay* display)
      : display_(display && GDK_IS_X11_DISPLAY(display) ? display : nullptr) {
    if (display_) gdk_x11_display_error_trap_push(display_);
  }
  ~IconWindowTrap() { pop(); }
  IconWindowTrap(const IconWindowTrap&) = delete;
  IconWindowTrap& operator=(const IconWindowTrap&) = delete;
  // Whether the requests since the trap was set met no error.
  bool pop() {
    return !display_ || gdk_x11_display_error_trap_pop(std::exchange(display_, nullptr)) == 0;
  }

 private:
  GdkDisplay* display_;
};

TrayIconEvent status_icon_event(const NotificationIcon& owner, TrayIconEvent::Kind kind,
                                TrayIconEvent::Button button, TrayIconEvent::ButtonState state) {
  TrayIconEvent event;
  event.kind = kind;
  event.id = owner.builder.id;
  event.button = button;
  event.button_state = state;
  // The event goes without the area when the icon's window is gone (see IconWindowTrap).
  GdkDisplay* display = gdk_display_get_default();
  GdkRectangle area{};
  bool placed = false;
  {
    IconWindowTrap trap(display);
    placed = gtk_status_icon_get_geometry(owner.icon, nullptr, &area, nullptr);
    placed = trap.pop() && placed;
  }
  if (placed)
    event.rect = TrayRect{double(area.x), double(area.y), double(area.width), double(area.height)};
  if (GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr) {
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    event.position = TrayPosition{double(x), double(y)};
  }
  return event;
}

void deliver_click(NotificationIcon* owner, TrayIconEvent::Kind kind, TrayIconEvent::Button button,
                   TrayIconEvent::ButtonState state) {
  deliver(owner, status_icon_event(*owner, kind, button, state));
}

void pop_up_menu(NotificationIcon* owner) {
  if (owner->menu == nullptr) return;
  // The triggering event lets the menu take the pointer grab of the click that opened it.
  GdkEvent* trigger = gtk_get_current_event();
  {
    // The menu is placed by the trigger's window, the icon's (see IconWindowTrap).
    IconWindowTrap trap(gdk_display_get_default());
    gtk_menu_popup_at_pointer(GTK_MENU(owner->menu), trigger);
  }
  if (trigger != nullptr) gdk_event_free(trigger);
}

// A right click: the press is reported first, then the menu opens at the pointer.
void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* owner = static_cast<NotificationIcon*>(data);
  deliver_click(owner, TrayIconEvent::Kind::Click, TrayIconEvent::Button::Right,
                TrayIconEvent::ButtonState::Down);
  pop_up_menu(owner);
}

// Every press but the right one, which "popup-menu" stands for. GTK's "activate" is not
// used: it fires on the left press, while a left click acts when the button is released.
// Buttons other than the three (the side buttons) report nothing.
gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* owner = static_cast<NotificationIcon*>(data);
  const auto button = tray::tray_button_of(event->button);
  if (!button) return FALSE;
  if (event->type == GDK_2BUTTON_PRESS) {
    deliver_click(owner, TrayIconEvent::Kind::DoubleClick, *button,
                  TrayIconEvent::ButtonState::Down);
  } else if (event->type == GDK_BUTTON_PRESS && *button != TrayIconEvent::Button::Right) {
    deliver_click(owner, TrayIconEvent::Kind::Click, *button, TrayIconEvent::ButtonState::Down);
    if (*button == TrayIconEvent::Button::Left && owner->builder.menu_on_left_click)
      pop_up_menu(owner);
  }
  return FALSE;
}

gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  if (const auto button = tray::tray_button_of(event->button))
    deliver_click(static_cast<NotificationIcon*>(data), TrayIconEvent::Kind::Click, *button,
                  TrayIconEvent::ButtonState::Up);
  return FALSE;
}

// GTK has already flipped a check item's mark when "activate" arrives; the host's menu learns
// of it, so that both menus show the same mark.
void on_item_activate(GtkMenuItem* widget, gpointer data) {
  auto* binding = static_cast<ItemBinding*>(data);
  NotificationIcon* owner = binding->owner;
  if (GTK_IS_CHECK_MENU_ITEM(widget) && owner->item)
    owner->item->set_checked(binding->id,
                             gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
  deliver_menu_event(owner, binding->id);
}

// A mark flipped in the host's menu, set on the GTK menu's item without activating it, and kept
// for a GTK menu still to be built.
void set_gtk_mark(NotificationIcon* owner, const std::string& id, bool checked) {
  if (owner->builder.menu)
    for (MenuItem& item : owner->builder.menu->items)
      if (item.id == id && item.checkable) item.checked = checked;
  for (const auto& binding : owner->bindings) {
    if (binding->id != id || !GTK_IS_CHECK_MENU_ITEM(binding->widget)) continue;
    g_signal_handler_block(binding->widget, binding->handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(binding->widget), checked);
    g_signal_handler_unblock(binding->widget, binding->handler);
  }
}

GtkWidget* build_menu(NotificationIcon* owner, const Menu& menu) {
  GtkWidget* widget = gtk_menu_new();
  for (const MenuItem& item : menu.items) {
    GtkWidget* entry = item.checkable ? gtk_check_menu_item_new_with_label(item.label.c_str())
                                      : gtk_menu_item_new_with_label(item.label.c_str());
    if (item.checkable) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
    gtk_widget_set_sensitive(entry, item.enabled);
    auto binding = std::make_unique<ItemBinding>(ItemBinding{owner, item.id, entry});
    binding->handler =
        g_signal_connect(entry, "activate", G_CALLBACK(on_item_activate), binding.get());
    owner->bindings.push_back(std::move(binding));
    gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
  }
  gtk_widget_show_all(widget);
  // The menu is owned here, not by a parent widget, for the life of the icon.
  g_object_ref_sink(widget);
  return widget;
}

// Only on X11: a GtkStatusIcon elsewhere shows nothing and complains.
void show_status_icon(NotificationIcon* owner) {
  if (owner->icon != nullptr) {
    gtk_status_icon_set_visible(owner->icon, TRUE);
    return;
  }
  const TrayBuilder& builder = owner->builder;
  GdkPixbuf* pixbuf = builder.icon ? pixbuf_from(*builder.icon) : nullptr;
  owner->icon = pixbuf != nullptr ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new();
  if (pixbuf != nullptr) g_object_unref(pixbuf);
  if (builder.tooltip) {
    gtk_status_icon_set_tooltip_text(owner->icon, builder.tooltip->c_str());
    // The title names the icon's embedded window, by which tools and tests find it.
    gtk_status_icon_set_title(owner->icon, builder.tooltip->c_str());
  }
  if (builder.menu) owner->menu = build_menu(owner, *builder.menu);
  g_signal_connect(owner->icon, "popup-menu", G_CALLBACK(on_popup_menu), owner);
  g_signal_connect(owner->icon, "button-press-event", G_CALLBACK(on_button_press), owner);
  g_signal_connect(owner->icon, "button-release-event", G_CALLBACK(on_button_release), owner);
  gtk_status_icon_set_visible(owner->icon, TRUE);
}

G_GNUC_END_IGNORE_DEPRECATIONS

// ---- The path ----

void follow_desktop(NotificationIcon* owner, bool host_shows_item) {
  owner->path = tray::next_tray_path(owner->path, host_shows_item, owner->x11);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (owner->path == tray::TrayPath::xembed) show_status_icon(owner);
  if (owner->path == tray::TrayPath::status_notifier && owner->icon != nullptr)
    gtk_status_icon_set_visible(owner->icon, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The item on the session bus, or why there is none.
base::Result<std::unique_ptr<tray::StatusNotifierItem>> make_item(NotificationIcon* owner) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    base::Error failed = base::make_error(std::string("no session bus: ") + error->message);
    g_error_free(error);
    return failed;
  }
  const TrayBuilder& builder = owner->builder;
  const std::string& identifier = owner->app.runtime().context().config.appIdentifier;
  tray::ItemSpec spec{identifier.empty() ? builder.id : identifier,
                      builder.id,
                      builder.tooltip.value_or(""),
                      builder.icon,
                      builder.menu,
                      builder.menu_on_left_click};
  tray::ItemHandlers handlers;
  // The events go through the loop's queue, behind the token that a host hands over just before
  // them, which the runtime takes through the same queue.
  handlers.icon_event = [owner](const TrayIconEvent& event) {
    owner->app.runtime().post_to_ui([owner, event] { deliver(owner, event); });
  };
  handlers.menu_event = [owner](const MenuEvent& event) {
    owner->app.runtime().post_to_ui([owner, id = event.id] { deliver_menu_event(owner, id); });
  };
  handlers.activation_token = [owner](std::string token) {
    owner->app.runtime().use_activation_token(std::move(token));
  };
  handlers.check_changed = [owner](const std::string& id, bool checked) {
    set_gtk_mark(owner, id, checked);
  };
  handlers.shown = [owner](bool shown) { follow_desktop(owner, shown); };
  auto item = tray::StatusNotifierItem::create(bus, std::move(spec), std::move(handlers));
  g_object_unref(bus);
  return item;
}

}  // namespace

base::Result<void> build_status_icon(const AppHandle& app, TrayBuilder builder) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return base::make_error("the notification-area icon needs a display");

  auto owner = std::make_unique<NotificationIcon>(app, std::move(builder));
  owner->x11 = GDK_IS_X11_DISPLAY(display);
  auto item = make_item(owner.get());
  if (item) {
    // The item says soon whether a host shows it; the path follows then.
    owner->item = std::move(item.value());
  } else if (owner->x11) {
    follow_desktop(owner.get(), false);
  } else {
    return base::make_error("no notification area on this desktop: " + item.message());
  }
  icons().push_back(std::move(owner));
  return base::ok();
}

}  // namespace shell::gtk
