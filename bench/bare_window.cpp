// The floor of the start-up and memory benchmarks: a bare GTK window that holds one
// WebKitWebView and loads one address, on the same libraries as the program. Windows that its
// page opens with window.open become related views (they share the opener's web process),
// each in a window of its own.
//
// usage: bare_window [--sandbox] [--size WIDTHxHEIGHT] URL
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
  bool sandbox = false;
  // The size of the first window: the one that windows get by default, or the one asked for.
  int width = 800, height = 600;
  int arg = 1;
  for (; arg < argc - 1; ++arg) {
    if (std::strcmp(argv[arg], "--sandbox") == 0) {
      sandbox = true;
    } else if (std::strcmp(argv[arg], "--size") == 0 && arg + 1 < argc - 1 &&
               std::sscanf(argv[arg + 1], "%dx%d", &width, &height) == 2 && width > 0 &&
               height > 0) {
      ++arg;
    } else {
      break;
    }
  }
  if (arg != argc - 1) {
    std::fprintf(stderr, "usage: bare_window [--sandbox] [--size WIDTHxHEIGHT] URL\n");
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
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
