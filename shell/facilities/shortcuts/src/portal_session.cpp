// The portal's global shortcuts over GDBus: the interface is looked for, the program
// registered with the host registry where there is one, a session created and its shortcuts
// bound, each request answered by the Response signal of its own request object.
#include "shell/facilities/shortcuts/portal_session.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace shell::shortcuts {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRegistry = "org.freedesktop.host.portal.Registry";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

using Holder = std::shared_ptr<PortalSession::State>;

}  // namespace

std::string path_element(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return out.empty() ? "_" : out;
}

struct PortalSession::State {
  using OnResponse = void (*)(State&, uint32_t code, GVariant* results);

  GDBusConnection* bus = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  std::string app_id;
  std::string session_token;
  std::vector<PortalShortcut> shortcuts;
  PortalEvents events;
  std::string session_path;
  guint response_signal = 0;
  OnResponse on_response = nullptr;
  guint activated_signal = 0;
  guint deactivated_signal = 0;
  unsigned requests = 0;
  bool closed = false;
  bool settled = false;
  // The state itself, for the callbacks that make the next call.
  std::weak_ptr<State> self;

  ~State() {
    g_object_unref(cancellable);
    g_object_unref(bus);
  }

  void refuse(std::string reason) {
    if (settled || closed) return;
    settled = true;
    if (events.refused) events.refused(std::move(reason));
  }
  void bind(std::vector<std::string> ids) {
    if (settled || closed) return;
    settled = true;
    if (events.bound) events.bound(std::move(ids));
  }

  void drop_response_signal() {
    if (response_signal != 0) g_dbus_connection_signal_unsubscribe(bus, response_signal);
    response_signal = 0;
  }
};

namespace {

// Every callback owns a reference to the state, so that the state outlives a session that
// ends while a call is under way; a closed state takes nothing more.
Holder* hold(PortalSession::State& s) { return new Holder(s.self.lock()); }

using OnReply = void (*)(PortalSession::State&, GVariant* reply, GError* error);

void call(PortalSession::State& s, const char* path, const char* interface, const char* method,
          GVariant* parameters, OnReply on_reply) {
  struct Pending {
    Holder state;
    OnReply on_reply;
  };
  g_dbus_connection_call(
      s.bus, kPortal, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      s.cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!pending->state->closed && pending->on_reply)
          pending->on_reply(*pending->state, reply, error);
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
      },
      new Pending{s.self.lock(), on_reply});
}

std::string error_text(GError* error) {
  if (!error) return "no answer";
  gchar* remote = g_dbus_error_get_remote_error(error);
  std::string text = error->message;
  if (remote) {
    g_dbus_error_strip_remote_error(error);
    text = std::string(remote) + ": " + error->message;
    g_free(remote);
  }
  return text;
}

// The path of the request object that a call with this token makes, which the Response
// signal comes from: it has to be listened to before the call is made.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  const char* unique = g_dbus_connection_get_unique_name(bus);
  std::string sender = unique && *unique == ':' ? unique + 1 : (unique ? unique : "");
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

GVariant* shortcut_list(const std::vector<PortalShortcut>& shortcuts) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const PortalShortcut& s : shortcuts) {
    GVariantBuilder entry;
    g_variant_builder_init(&entry, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&entry, "{sv}", "description",
                          g_variant_new_string(s.description.c_str()));
    g_variant_builder_add(&entry, "{sv}", "preferred_trigger",
                          g_variant_new_string(s.preferred_trigger.c_str()));
    g_variant_builder_add(&list, "(s@a{sv})", s.id.c_str(), g_variant_builder_end(&entry));
  }
  return g_variant_builder_end(&list);
}

std::vector<std::string> shortcut_ids(GVariant* results) {
  std::vector<std::string> ids;
  GVariant* list = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  if (!list) return ids;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const char* id = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    ids.emplace_back(id);
    g_variant_unref(properties);
  }
  g_variant_unref(list);
  return ids;
}

// A request's parameters; `options` holds its handle token, and more may be added to it.
using Parameters = GVariant* (*)(PortalSession::State&, GVariantBuilder* options);

// Makes a request: `parameters` make the call's parameters, and
// `on_response` the code and results of its Response. One request is under way at a time.
void request(PortalSession::State& s, const char* method, Parameters parameters,
             PortalSession::State::OnResponse on_response) {
  const std::string token = "velmora_" + std::to_string(++s.requests);
  const std::string path = request_path(s.bus, token);
  s.drop_response_signal();
  s.on_response = on_response;
  s.response_signal = g_dbus_connection_signal_subscribe(
      s.bus, kPortal, kRequest, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        Holder state = *static_cast<Holder*>(data);
        PortalSession::State& s = *state;
        if (s.closed || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        guint32 code = 0;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &code, &results);
        auto on_response = s.on_response;
        s.drop_response_signal();
        if (on_response) on_response(s, code, results);
        g_variant_unref(results);
      },
      hold(s), [](gpointer data) { delete static_cast<Holder*>(data); });

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  call(s, kPortalPath, kShortcuts, method, parameters(s, &options),
       [](PortalSession::State& s, GVariant*, GError* error) {
         if (error) {
           s.drop_response_signal();
           s.refuse(error_text(error));
         }
       });
}

std::string declined(uint32_t code) {
  return code == 1 ? "the user declined them" : "the desktop declined them";
}

void bind_shortcuts(PortalSession::State& s);

bool lists_all(const PortalSession::State& s, const std::vector<std::string>& ids) {
  for (const PortalShortcut& shortcut : s.shortcuts)
    if (std::find(ids.begin(), ids.end(), shortcut.id) == ids.end()) return false;
  return !s.shortcuts.empty();
}

// The session's list comes first: KDE Plasma 5.27 binds the shortcuts that the session's
// creation names, and its BindShortcuts binds nothing but opens System Settings, which would
// come up at every start. Where the session holds them all already, that is the answer.
void list_shortcuts(PortalSession::State& s) {
  request(
      s, "ListShortcuts",
      [](PortalSession::State& s, GVariantBuilder* options) {
        return g_variant_new("(oa{sv})", s.session_path.c_str(), options);
      },
      [](PortalSession::State& s, uint32_t code, GVariant* results) {
        std::vector<std::string> ids =
            code == 0 ? shortcut_ids(results) : std::vector<std::string>{};
        if (lists_all(s, ids)) return s.bind(std::move(ids));
        bind_shortcuts(s);
      });
}

// BindShortcuts answers with the shortcuts the desktop bound, which the user may have chosen
// otherwise or refused in part.
void bind_shortcuts(PortalSession::State& s) {
  request(
      s, "BindShortcuts",
      [](PortalSession::State& s, GVariantBuilder* options) {
        return g_variant_new("(o@a(sa{sv})sa{sv})", s.session_path.c_str(),
                             shortcut_list(s.shortcuts), "", options);
      },
      [](PortalSession::State& s, uint32_t code, GVariant* results) {
        if (code != 0) return s.refuse(declined(code));
        std::vector<std::string> ids = shortcut_ids(results);
        if (ids.empty()) return s.refuse("the desktop granted none of them");
        s.bind(std::move(ids));
      });
}

void on_shortcut_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* name, GVariant* parameters, gpointer data) {
  PortalSession::State& s = **static_cast<Holder*>(data);
  if (s.closed || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const char* session = nullptr;
  const char* id = nullptr;
  guint64 timestamp = 0;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
  if (s.session_path == session) {
    if (std::string_view(name) == "Activated") {
      const char* token = nullptr;
      if (!g_variant_lookup(options, "activation_token", "&s", &token)) token = "";
      if (s.events.activated) s.events.activated(id, token);
    } else if (s.events.deactivated) {
      s.events.deactivated(id);
    }
  }
  g_variant_unref(options);
}

void create_session(PortalSession::State& s) {
  request(
      s, "CreateSession",
      [](PortalSession::State& s, GVariantBuilder* options) {
        g_variant_builder_add(options, "{sv}", "session_handle_token",
                              g_variant_new_string(s.session_token.c_str()));
        // Not in the portal's description, but KDE Plasma 5.27 binds only what it finds here.
        g_variant_builder_add(options, "{sv}", "shortcuts", shortcut_list(s.shortcuts));
        return g_variant_new("(a{sv})", options);
      },
      [](PortalSession::State& s, uint32_t code, GVariant* results) {
        if (code != 0) return s.refuse(declined(code));
        // The handle is an object path, which some portals send as a string.
        const char* handle = nullptr;
        if (!g_variant_lookup(results, "session_handle", "&o", &handle) &&
            !g_variant_lookup(results, "session_handle", "&s", &handle))
          return s.refuse("the portal made no session");
        if (!g_variant_is_object_path(handle)) return s.refuse("the portal made no session");
        s.session_path = handle;
        for (guint* signal : {&s.activated_signal, &s.deactivated_signal}) {
          const char* name = signal == &s.activated_signal ? "Activated" : "Deactivated";
          *signal = g_dbus_connection_signal_subscribe(
              s.bus, kPortal, kShortcuts, name, kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
              on_shortcut_signal, hold(s),
              [](gpointer data) { delete static_cast<Holder*>(data); });
        }
        list_shortcuts(s);
      });
}

}  // namespace

PortalSession::PortalSession(GDBusConnection* bus, std::string app_id, std::string session_token,
                             std::vector<PortalShortcut> shortcuts, PortalEvents events)
    : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.self = state_;
  s.bus = G_DBUS_CONNECTION(g_object_ref(bus));
  s.app_id = std::move(app_id);
  s.session_token = path_element(session_token);
  s.shortcuts = std::move(shortcuts);
  s.events = std::move(events);
  // The interface's version property tells whether the desktop's portal has it at all.
  call(s, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
       g_variant_new("(ss)", kShortcuts, "version"), [](State& s, GVariant*, GError* error) {
         if (error)
           return s.refuse("the desktop's portal has no global shortcuts (" + error_text(error) +
                           ")");
         // Newer portals want a program outside a sandbox to say who it is first; older ones
         // have no registry, and whatever the answer, the session comes next.
         call(s, kPortalPath, kRegistry, "Register",
              g_variant_new("(s@a{sv})", s.app_id.c_str(),
                            g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
              [](State& s, GVariant*, GError*) { create_session(s); });
       });
}

PortalSession::~PortalSession() {
  State& s = *state_;
  s.closed = true;
  g_cancellable_cancel(s.cancellable);
  s.drop_response_signal();
  for (guint signal : {s.activated_signal, s.deactivated_signal})
    if (signal != 0) g_dbus_connection_signal_unsubscribe(s.bus, signal);
  if (!s.session_path.empty())
    g_dbus_connection_call(s.bus, kPortal, s.session_path.c_str(), kSession, "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

}  // namespace shell::shortcuts
