// The floor of the channel benchmark: a bare WebKitGTK script-message handler with reply, and
// nothing of the program's own. Its page posts to the handler directly, with the text that the
// program's bridge sends for the same call, and the handler answers with the text of the
// program's answer, made by joining strings. What the program costs beyond this, per call, is
// the channel's own.
//   channel_floor [--calls N] [--rate CALLS_PER_SECOND]   (on a display of its own)
// Under callgrind (--instr-atstart=no) only the measured calls are counted.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "channel_measure.h"

namespace {

bench::ChannelRun run;

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  // The page's "<page>\n<top>\n<origin>\n<address>\n<arguments>\n<command>": the arguments
  // go back as the answer's value, as the program's echo does.
  size_t at = 0;
  for (int line = 0; line < 4 && at != std::string::npos; ++line) at = message.find('\n', at) + 1;
  size_t end = message.find('\n', at);
  std::string args = at && end != std::string::npos ? message.substr(at, end - at) : "null";
  std::string answer = "{\"ok\":true,\"value\":" + args + "}";
  webkit_script_message_reply_return_error_message(reply, answer.c_str());
  run.arrived(args);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  bench::ChannelOptions options = bench::read_channel_options(argc, argv);
  gtk_init(&argc, &argv);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "floor", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::floor", G_CALLBACK(on_message),
                   nullptr);
  // The page's side of one call as the program's page makes it, without the bridge between.
  const char* kInvoke = R"(
const handler = window.webkit.messageHandlers.floor;
window.benchInvoke = (cmd, args) => handler.postMessage('1\n1\n' + self.origin + '\n' +
  location.href + '\n' + JSON.stringify(args) + '\n' + cmd).then(
  () => { throw new Error('no answer'); },
  (error) => { const reply = JSON.parse(error.message);
    if (!reply.ok) throw reply.value; return reply.value; });
)";
  WebKitUserScript* script =
      webkit_user_script_new(kInvoke, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  run.start(view, options);
  webkit_web_view_load_html(view, bench::channel_page(options, "benchInvoke").c_str(),
                            "http://127.0.0.1/");
  return run.finish() ? 0 : 1;
}
