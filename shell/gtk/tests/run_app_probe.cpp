// A small program on the real run call, for the engine tests of start-up and exit:
//   run_app_probe <mode> <identifier> <start address>
// exit: the set-up hook sees "main" and ends the application with code 7;
// hook-fails: the set-up hook fails; bad-window: "main" cannot be created;
// bad-updater: the updater's settings are refused; wait: ends with 3 at a second start.
#include <cstdio>
#include <string>

#include "shell/builder.h"
#include "shell/page_api/page_api_scripts.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1];
  shell::AppBuilder builder = shell::create_app_builder();
  shell::add_plugin_to_builder(
      builder, shell::make_single_instance_facility(
                   [](const shell::AppHandle& app, std::vector<std::string> args, std::string) {
                     std::printf("second start with %zu arguments\n", args.size());
                     std::fflush(stdout);
                     shell::exit_app(app, 3);
                   }));
  shell::add_plugin_to_builder(builder, shell::make_shell_facility());
  if (mode == "bad-updater") shell::add_plugin_to_builder(builder, shell::make_updater_facility());
  shell::add_plugin_to_builder(builder, shell::make_dialog_facility());
  shell::add_plugin_to_builder(builder, shell::make_opener_facility(true));
  shell::set_setup_hook(builder, [mode](shell::AppHandle& app) -> base::Result<void> {
    std::printf("setup hook: main %s\n",
                shell::get_webview_window(app, "main") ? "exists" : "missing");
    std::fflush(stdout);
    if (mode == "hook-fails") return base::make_error("boom");
    if (mode == "exit") shell::exit_app(app, 7);
    return base::ok();
  });

  shell::ApplicationContext context;
  context.config.appName = "probe";
  context.config.appVersion = "1.0.0";
  context.config.appIdentifier = argv[2];
  context.config.exposePageApi = true;
  context.page_api_scripts = shell::page_api_scripts();
  shell::config::WindowSettings main;
  main.label = "main";
  main.title = "probe";
  std::string address = mode == "bad-window" ? "data:text/html,<p>x</p>" : argv[3];
  main.url = shell::config::classify_window_address(address);
  context.config.windowList.push_back(main);
  // An insecure endpoint without the switch that allows it.
  context.config.pluginSettings["updater"] = {{"endpoints", {"http://127.0.0.1:9/latest.json"}},
                                              {"pubkey", "not a key"}};

  auto ran = shell::run_app(std::move(builder), std::move(context));
  std::fprintf(stderr, "running the application failed: %s\n", ran.message().c_str());
  return 101;
}
