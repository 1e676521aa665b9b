// The command channel's engine glue: a page's message read and routed, and its reply sent
// back as text, once, on the UI thread.
#include "shell/assembly/page_commands.h"
#include "shell/glib/main_loop.h"
#include "window.h"

namespace shell::gtk {

std::string json_text(const nlohmann::json& value) {
  std::string text;
  channel::append_json_text(text, value);
  return text;
}

namespace {

// The answer goes back as the reply's message text, never as a JavaScript value. The engine
// reads a reply value with a JavaScript context of its own, which it replaces after a few
// seconds without traffic, whatever context the value belongs to; a value of any other
// context (one of the program's, or the message's once the engine has replaced it) is then
// read without its own context's lock, which corrupts the engine's heap under load. Text
// needs no context at all; the bridge takes it from the promise's rejection.
void send_reply(WebKitScriptMessageReply* reply, bool ok, nlohmann::json& value) {
  webkit_script_message_reply_return_error_message(reply, channel::reply_text(ok, value).c_str());
  webkit_script_message_reply_unref(reply);
  channel::release_json(value);
}

// The reply of one message, always sent on the UI thread, where the engine's objects live: an
// answer from another thread is posted to the main loop. The router answers every call it
// takes exactly once; the messages it does not take are answered here, once.
Invoke::Reply engine_reply(WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  std::thread::id ui_thread = std::this_thread::get_id();
  return [reply, ui_thread](bool ok, nlohmann::json value) {
    if (std::this_thread::get_id() == ui_thread) return send_reply(reply, ok, value);
    glib::post_to_main_loop(
        [reply, ok, value = std::move(value)]() mutable { send_reply(reply, ok, value); });
  };
}

}  // namespace

void GtkRuntime::attach_router(std::optional<std::string> extension_directory) {
  router_ = std::make_unique<channel::Router>(handle(), hooks_.command_handler,
                                              context_.access_authority, *this, page_commands());
  // Every web process loads the extension that names each frame's page to the bridge, whose
  // world it is told; a web process that is already running is not affected, and none is yet.
  if (!extension_directory) extension_directory = default_extension_directory();
  if (extension_directory)
    webkit_web_context_set_web_extensions_directory(web_context_, extension_directory->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      web_context_, g_variant_new_string(kBridgeWorld));
}

std::optional<std::string> GtkRuntime::default_extension_directory() {
  // Beside the program, where it is installed and where the build puts it: a folder that only
  // who may change the program may change, as the engine runs whatever it finds there.
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) return std::nullopt;
  gchar* folder = g_path_get_dirname(program);
  gchar* path = g_build_filename(folder, kExtensionFolderFromProgram, nullptr);
  std::string directory = path;
  g_free(path);
  g_free(folder);
  g_free(program);
  return directory;
}

void GtkRuntime::on_channel_message(ViewGroup& group, JSCValue* value,
                                    WebKitScriptMessageReply* message_reply) {
  Invoke::Reply answer = engine_reply(message_reply);
  if (!jsc_value_is_string(value)) return answer(false, "the message is not a text");
  char* text = jsc_value_to_string(value);
  auto call = channel::parse_channel_message(text ? std::string_view(text) : std::string_view());
  g_free(text);
  if (!call) return answer(false, call.message());

  // The engine's page of the sending frame names its view; no text of the page does.
  const std::string* label = channel::sender_of(group.labels, call->page_id, [this](auto& l) {
    Window* w = find(l);
    return w ? webkit_web_view_get_page_id(w->view) : 0;
  });
  if (!label) return answer(false, channel::unknown_sender().message);
  call->caller.window_label = *label;
  call->caller.webview_label = *label;
  router_->handle(std::move(call.value()), std::move(answer));
}

}  // namespace shell::gtk
