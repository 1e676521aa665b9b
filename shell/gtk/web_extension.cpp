// The web-process half of the command channel: it tells the bridge in every frame which page
// (web view) the frame belongs to, as the engine knows it. The page's own scripts cannot reach
// the bridge's script world, so what the bridge sends as its page cannot be forged by a page,
// however many views share one web process or one user-content manager.
#include <webkit2/webkit-web-extension.h>

namespace {

// The global of the bridge's world that holds the page's identifier, before any of the
// frame's scripts runs.
constexpr const char* kPageIdName = "velmoraPageId";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  // Page identifiers are small counters, exact in a JavaScript number.
  JSCValue* id = jsc_value_new_number(context, double(webkit_web_page_get_id(page)));
  jsc_context_set_value(context, kPageIdName, id);
  g_object_unref(id);
  g_object_unref(context);
}

}  // namespace

// The engine loads the module into every web process and calls this with the name of the
// bridge's world, which the runtime hands over as the extension's start data.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension*, const GVariant* data) {
  if (!data || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING)) return;
  const char* world_name = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
  // The world lives as long as the process.
  WebKitScriptWorld* world = webkit_script_world_new_with_name(world_name);
  g_signal_connect(world, "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
