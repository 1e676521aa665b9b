// The tray menu on the bus as com.canonical.dbusmenu: layout, properties, check marks, events.
#include "dbus_menu.h"

#include <string>

namespace shell::tray {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

// Written from the interface description that hosts implement (libdbusmenu's, as Debian's
// appindicator extension ships it).
constexpr const char* kIntrospection = R"xml(<node>
<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" name="parentId" direction="in"/>
    <arg type="i" name="recursionDepth" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="u" name="revision" direction="out"/>
    <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="name" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="eventId" direction="in"/>
    <arg type="v" name="data" direction="in"/>
    <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
    <arg type="a(isvu)" name="events" direction="in"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
    <arg type="i" name="id" direction="in"/>
    <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="ai" name="updatesNeeded" direction="out"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
    <arg type="a(ia{sv})" name="updatedProps"/>
    <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
    <arg type="u" name="revision"/>
    <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
    <arg type="i" name="id"/>
    <arg type="u" name="timestamp"/>
  </signal>
</interface>
</node>)xml";

// The menu never changes its items, so its layout keeps its first revision.
constexpr guint32 kRevision = 1;

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

// A host reads an underscore as the mark of the next character's access key; the labels have
// none, so each underscore is doubled to show as itself.
std::string menu_label(std::string_view label) {
  std::string out;
  for (char c : label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

bool wanted(const char* const* names, const char* name) {
  if (names == nullptr || names[0] == nullptr) return true;
  for (; *names; ++names)
    if (g_strcmp0(*names, name) == 0) return true;
  return false;
}

void add(GVariantBuilder& b, const char* const* names, const char* name, GVariant* value) {
  if (wanted(names, name))
    g_variant_builder_add(&b, "{sv}", name, value);
  else
    g_variant_unref(g_variant_ref_sink(value));
}

GVariant* no_such_item(GDBusMethodInvocation* call, int32_t id) {
  g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu item with the id %d", id);
  return nullptr;
}

}  // namespace

DbusMenu::DbusMenu(Menu menu, Callbacks callbacks)
    : menu_(std::move(menu)), callbacks_(std::move(callbacks)) {}

DbusMenu::~DbusMenu() {
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_ != nullptr) g_object_unref(bus_);
}

base::Result<void> DbusMenu::export_on(GDBusConnection* bus, const char* path) {
  static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(bus, path, interface_info(), &vtable, this,
                                                    nullptr, &error);
  if (registration_ == 0) {
    std::string message = "cannot export the tray menu: " + std::string(error->message);
    g_error_free(error);
    return base::make_error(std::move(message));
  }
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  path_ = path;
  return base::ok();
}

GVariant* DbusMenu::properties(int32_t id, const char* const* names) const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  if (id == kRoot) {
    add(b, names, "children-display", g_variant_new_string("submenu"));
  } else {
    const MenuItem& item = menu_.items[id - 1];
    add(b, names, "label", g_variant_new_string(menu_label(item.label).c_str()));
    add(b, names, "enabled", g_variant_new_boolean(item.enabled));
    add(b, names, "visible", g_variant_new_boolean(TRUE));
    if (item.checkable) {
      add(b, names, "toggle-type", g_variant_new_string("checkmark"));
      add(b, names, "toggle-state", g_variant_new_int32(item.checked ? 1 : 0));
    }
  }
  return g_variant_builder_end(&b);
}

GVariant* DbusMenu::layout(int32_t id, int32_t depth, const char* const* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // A depth of -1 asks for every level; the items have no children of their own.
  if (id == kRoot && depth != 0)
    for (int32_t child = 1; child <= int32_t(menu_.items.size()); ++child)
      g_variant_builder_add(&children, "v", layout(child, depth - 1, names));
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

void DbusMenu::emit_properties(int32_t id) {
  if (bus_ == nullptr) return;
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  g_variant_builder_add(&updated, "(i@a{sv})", id, properties(id, nullptr));
  g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), kInterface, "ItemsPropertiesUpdated",
                                g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr), nullptr);
}

bool DbusMenu::set_checked(std::string_view id, bool checked) {
  for (size_t i = 0; i < menu_.items.size(); ++i) {
    MenuItem& item = menu_.items[i];
    if (item.id != id || !item.checkable) continue;
    if (item.checked != checked) {
      item.checked = checked;
      emit_properties(int32_t(i + 1));
    }
    return true;
  }
  return false;
}

void DbusMenu::opening() {
  if (callbacks_.opening) callbacks_.opening();
}

void DbusMenu::event(int32_t id, std::string_view name) {
  if (id == kRoot) {
    if (name == "opened" && openings_.opened()) opening();
    if (name == "closed") openings_.closed();
    return;
  }
  MenuItem& item = menu_.items[id - 1];
  // Hovering and the items' own openings ask nothing of the program; a host that offers a
  // disabled item anyway gets no action from it.
  if (name != "clicked" || !item.enabled) return;
  if (item.checkable) {
    item.checked = !item.checked;
    emit_properties(id);
  }
  // The item is copied: a handler may change the menu's marks.
  if (callbacks_.clicked) callbacks_.clicked(MenuItem(item), item.checkable);
}

void DbusMenu::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* args, GDBusMethodInvocation* call,
                       gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  const std::string_view name = method;
  if (name == "GetLayout") {
    int32_t parent = 0, depth = 0;
    const gchar** names = nullptr;
    g_variant_get(args, "(ii^a&s)", &parent, &depth, &names);
    if (self->known(parent))
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(u@(ia{sv}av))", kRevision, self->layout(parent, depth, names)));
    else
      no_such_item(call, parent);
    g_free(names);
  } else if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    const gchar** names = nullptr;
    g_variant_get(args, "(ai^a&s)", &ids, &names);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    for (int32_t id = 0; g_variant_iter_next(ids, "i", &id);)
      if (self->known(id))
        g_variant_builder_add(&found, "(i@a{sv})", id, self->properties(id, names));
    g_variant_iter_free(ids);
    g_free(names);
    g_dbus_method_invocation_return_value(call, g_variant_new("(a(ia{sv}))", &found));
  } else if (name == "GetProperty") {
    int32_t id = 0;
    const gchar* property = nullptr;
    g_variant_get(args, "(i&s)", &id, &property);
    if (!self->known(id)) {
      no_such_item(call, id);
      return;
    }
    const char* const only[] = {property, nullptr};
    GVariant* props = g_variant_ref_sink(self->properties(id, only));
    GVariant* value = g_variant_lookup_value(props, property, nullptr);
    g_variant_unref(props);
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "the menu item %d has no property %s", id, property);
      return;
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (name == "Event") {
    int32_t id = 0;
    const gchar* event = nullptr;
    g_variant_get(args, "(i&svu)", &id, &event, nullptr, nullptr);
    if (!self->known(id)) {
      no_such_item(call, id);
      return;
    }
    // The host hears back before the program acts, which may take a while; the reply frees
    // the arguments, so the event's name is kept first.
    const std::string copy = event;
    g_dbus_method_invocation_return_value(call, nullptr);
    self->event(id, copy);
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(args, "(a(isvu))", &events);
    std::vector<std::pair<int32_t, std::string>> taken;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    int32_t id = 0;
    const gchar* event = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (self->known(id))
        taken.emplace_back(id, event);
      else
        g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(call, g_variant_new("(ai)", &errors));
    for (const auto& [event_id, event_name] : taken) self->event(event_id, event_name);
  } else if (name == "AboutToShow") {
    int32_t id = 0;
    g_variant_get(args, "(i)", &id);
    if (!self->known(id)) {
      no_such_item(call, id);
      return;
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(b)", FALSE));
    if (id == kRoot && self->openings_.about_to_show()) self->opening();
  } else if (name == "AboutToShowGroup") {
    GVariantIter* ids = nullptr;
    g_variant_get(args, "(ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    bool root = false;
    for (int32_t id = 0; g_variant_iter_next(ids, "i", &id);) {
      if (!self->known(id)) g_variant_builder_add(&errors, "i", id);
      root = root || id == kRoot;
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(call, g_variant_new("(aiai)", nullptr, &errors));
    if (root && self->openings_.about_to_show()) self->opening();
  } else {
    g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

GVariant* DbusMenu::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* name, GError**, gpointer) {
  const std::string_view property = name;
  // Version 3 is the layout with GetLayout's property filter and AboutToShow.
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace shell::tray
