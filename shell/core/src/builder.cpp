// The application builder: facilities in the order added, and the program's three hooks.
#include "shell/builder.h"

namespace shell {

namespace {
Facility facility(Facility::Kind kind, const char* name) {
  Facility f;
  f.kind = kind;
  f.name = name;
  return f;
}
}  // namespace

Facility make_single_instance_facility(SecondInstanceCallback callback) {
  Facility f = facility(Facility::Kind::single_instance, "single-instance");
  f.on_second_instance = std::move(callback);
  return f;
}
Facility make_shell_facility() { return facility(Facility::Kind::shell, "shell"); }
Facility make_updater_facility() { return facility(Facility::Kind::updater, "updater"); }
Facility make_global_shortcut_facility(std::vector<HotKey> shortcuts, ShortcutHandler handler) {
  Facility f = facility(Facility::Kind::global_shortcut, "global-shortcut");
  f.shortcuts = std::move(shortcuts);
  f.shortcut_handler = std::move(handler);
  return f;
}
Facility make_dialog_facility() { return facility(Facility::Kind::dialog, "dialog"); }
Facility make_opener_facility(bool intercept_links) {
  Facility f = facility(Facility::Kind::opener, "opener");
  f.intercept_links = intercept_links;
  return f;
}

AppBuilder create_app_builder() { return AppBuilder{}; }
void add_plugin_to_builder(AppBuilder& b, Facility facility) {
  b.facilities.push_back(std::move(facility));
}
void set_setup_hook(AppBuilder& b, SetupHook hook) { b.setup_hook = std::move(hook); }
void set_page_load_hook(AppBuilder& b, PageLoadHook hook) { b.page_load_hook = std::move(hook); }
void set_command_handler(AppBuilder& b, CommandHandler handler) {
  b.command_handler = std::move(handler);
}
void set_page_failure_texts(AppBuilder& b, PageFailureTexts texts) {
  b.page_failure_texts = std::move(texts);
}

}  // namespace shell
