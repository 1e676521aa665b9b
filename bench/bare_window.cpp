// The floor of the start-up and memory benchmarks: a bare GTK window that holds one
// WebKitWebView and loads one address, on the same libraries as the program. Windows that its
// page opens with window.open become related views (they share the opener's web process),
// each in a window of its own.
//
// usage: bare_window [--sandbox] URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

void show_when_ready(WebKitWebView* view, gpointer window) {
  WebKitWindowProperties* props = webkit_web_view_get_window_properties(view);
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(props, &geometry);
  if (geometry.width > 0 && geometry.height > 0)
    gtk_window_set_default_size(GTK_WINDOW(window), geometry.width, geometry.height);
  gtk_widget_show_all(GTK_WIDGET(window));
}

GtkWidget* make_window(WebKitWebView* view);

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction*, gpointer) {
  GtkWidget* view = webkit_web_view_new_with_related_view(opener);
  GtkWidget* window = make_window(WEBKIT_WEB_VIEW(view));
  g_signal_connect(view, "ready-to-show", G_CALLBACK(show_when_ready), window);
  return view;
}

GtkWidget* make_window(WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  bool sandbox = argc > 2 && std::strcmp(argv[1], "--sandbox") == 0;
  if (argc != (sandbox ? 3 : 2)) {
    std::fprintf(stderr, "usage: bare_window [--sandbox] URL\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  // The engine's sandbox, as the program runs its pages, when asked for.
  if (sandbox) webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
  GtkWidget* view = webkit_web_view_new();
  // The scaling page opens its windows from its load listener, with no click: the program
  // lets it, and so does the floor.
  webkit_settings_set_javascript_can_open_windows_automatically(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  GtkWidget* window = make_window(WEBKIT_WEB_VIEW(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
