// The real program's run call: GTK start, the facilities in the order added, the configured
// windows and the set-up hook when the loop starts, the loop, and the exit request's code.
#include <cstdio>

#include "gtk_runtime.h"
#include "shell/page_api/page_api.h"
#include "shell/single_instance/single_instance.h"
#include "web_sandbox.h"
#include "shell/updater/settings.h"

namespace shell {

namespace {

[[noreturn]] void fail_setup(const std::string& message) {
  std::fprintf(stderr, "Failed to setup app: %s\n", message.c_str());
  exit_process(101);
}

// The page scripts of the facilities added, in the order added.
std::vector<std::string_view> facility_page_scripts(const std::vector<Facility>& facilities) {
  std::vector<std::string_view> scripts;
  bool link_rule = false;
  auto need_link_rule = [&] {
    if (!link_rule) scripts.push_back(page_api::kLinkClicksScript);
    link_rule = true;
  };
  for (const Facility& f : facilities) {
    switch (f.kind) {
      case Facility::Kind::shell:
        need_link_rule();
        scripts.push_back(page_api::kShellLinksScript);
        break;
      case Facility::Kind::dialog:
        scripts.push_back(page_api::kDialogFacilityScript);
        break;
      case Facility::Kind::opener:
        if (f.intercept_links) {
          need_link_rule();
          scripts.push_back(page_api::kOpenerLinksScript);
        }
        break;
      default:
        break;
    }
  }
  return scripts;
}

}  // namespace

base::Result<void> run_app(AppBuilder builder, ApplicationContext context) {
  // Whether the web sandbox can start is found out while the toolkit starts.
  gtk::start_web_sandbox_probe();
  // Windows carry the identifier as both parts of their window class, whatever name the
  // program was started under, so that the desktop matches them to the program's desktop
  // entry. GTK's start sets the class from the program name, so it is set again after it.
  const std::string& id = context.config.appIdentifier;
  if (!id.empty()) g_set_prgname(id.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return base::make_error("cannot open the display");
  if (!id.empty()) gdk_set_program_class(id.c_str());

  std::optional<Csp> policy;
  if (context.config.contentSecurityPolicy)
    policy = Csp::parse(*context.config.contentSecurityPolicy);
  gtk::GtkRuntime::Hooks hooks{builder.page_load_hook, builder.command_handler,
                               facility_page_scripts(builder.facilities),
                               builder.page_failure_texts};
  auto runtime = std::make_shared<gtk::GtkRuntime>(std::move(context), std::move(hooks));
  runtime->set_content_security_policy(std::move(policy));
  runtime->attach_router();
  AppHandle app = runtime->handle();
  const ApplicationContext& ctx = runtime->context();

  for (Facility& facility : builder.facilities) {
    switch (facility.kind) {
      case Facility::Kind::single_instance: {
        auto callback = facility.on_second_instance;
        std::weak_ptr<gtk::GtkRuntime> weak = runtime;
        auto acquired = single_instance::acquire(
            ctx.config.appIdentifier, single_instance::current_process_handover(),
            [weak, callback](std::vector<std::string> args, std::string cwd) {
              if (auto rt = weak.lock(); rt && callback)
                callback(rt->handle(), std::move(args), std::move(cwd));
            },
            [weak](std::function<void()> task) {
              if (auto rt = weak.lock()) rt->post_to_ui(std::move(task));
            });
        if (!acquired)
          return base::make_error("failed to set up plugin `single-instance`: " +
                                  acquired.message());
        // A later start hands over to the running instance and ends here.
        if (acquired->role == single_instance::Role::secondary) exit_process(0);
        std::shared_ptr<single_instance::Instance> instance = std::move(acquired->instance);
        runtime->add_clean_up([instance] { instance->stop(); });
        break;
      }
      case Facility::Kind::updater: {
        auto it = ctx.config.pluginSettings.find("updater");
        nlohmann::json settings =
            it == ctx.config.pluginSettings.end() ? nlohmann::json() : it->second;
        auto read = updater::read_updater_settings(settings);
        if (!read) return base::make_error(updater::updater_settings_error(read.message()));
        break;
      }
      case Facility::Kind::global_shortcut:
        if (!facility.shortcuts.empty()) {
          auto grabbed =
              runtime->register_global_shortcuts(facility.shortcuts, facility.shortcut_handler);
          if (!grabbed)
            return base::make_error("failed to set up plugin `global-shortcut`: " +
                                    grabbed.message());
        }
        break;
      default:
        break;
    }
  }

  // When the loop starts: the configured windows, then the set-up hook, once.
  SetupHook setup = std::move(builder.setup_hook);
  runtime->post_to_ui([runtime, setup, app]() mutable {
    const auto& config = runtime->context().config;
    for (const auto& settings : config.windowList) {
      if (!settings.create) continue;
      auto spec = gtk::spec_from_settings(settings, config);
      if (!spec) fail_setup(spec.message());
      auto created = runtime->create_window(spec.value());
      if (!created) fail_setup(created.message());
    }
    if (setup) {
      auto result = setup(app);
      if (!result) fail_setup("error encountered during setup hook: " + result.message());
    }
  });

  gtk_main();
  runtime->mark_loop_ended();
  exit_process(runtime->exit_code());
}

}  // namespace shell
