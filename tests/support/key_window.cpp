// A test tool: another program's window in front of the program under test. It shows a
// window with the title it is given and prints "focused" when it gets the keyboard focus and
// "key NAME" for each key that reaches it, so that a test sees which keys it was handed.
//   key_window TITLE
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "key window");
  gtk_window_set_default_size(GTK_WINDOW(window), 500, 300);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     std::printf("focused\n");
                     std::fflush(stdout);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer) {
                     std::printf("key %s\n", gdk_keyval_name(event->keyval));
                     std::fflush(stdout);
                     return TRUE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
