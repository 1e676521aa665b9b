// Assembling and running the application over a backend.
#include "shell/assembly/assembly.h"

#include <cstdio>

#include "shell/facilities/single_instance/single_instance.h"
#include "shell/facilities/updater/settings.h"
#include "shell/page_api/page_api.h"

namespace shell {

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

namespace {

// The single instance: the first start takes the instance and hears later ones; a later
// start hands its arguments over and ends. `self` is this start's hand-over, taken before
// the backend started.
base::Result<bool> set_up_single_instance(Backend& backend, const std::shared_ptr<Runtime>& runtime,
                                          const Facility& facility,
                                          single_instance::Handover self) {
  auto callback = facility.on_second_instance;
  std::weak_ptr<Runtime> weak = runtime;
  auto acquired = single_instance::acquire(
      runtime->context().config.appIdentifier, std::move(self),
      [weak, callback](single_instance::Handover handover) {
        auto rt = weak.lock();
        if (!rt || !callback) return;
        // The desktop's permission to bring a window forward, for the callback's focus. The
        // runtime takes it through the UI thread's queue, so the callback follows it there.
        if (!handover.activation_token.empty())
          rt->use_activation_token(std::move(handover.activation_token));
        rt->post_to_ui([weak, callback, args = std::move(handover.args),
                        cwd = std::move(handover.cwd)]() mutable {
          if (auto rt = weak.lock()) callback(AppHandle(rt), std::move(args), std::move(cwd));
        });
      },
      [weak](std::function<void()> task) {
        if (auto rt = weak.lock()) rt->post_to_ui(std::move(task));
      });
  if (!acquired)
    return base::make_error("failed to set up plugin `single-instance`: " + acquired.message());
  if (acquired->role == single_instance::Role::secondary) return false;
  if (!acquired->notice.empty()) std::fprintf(stderr, "%s\n", acquired->notice.c_str());
  std::shared_ptr<single_instance::Instance> instance = std::move(acquired->instance);
  backend.add_clean_up([instance] { instance->stop(); });
  return true;
}

}  // namespace

base::Result<RunOutcome> assemble_and_run(Backend& backend, AppBuilder builder,
                                          ApplicationContext context) {
  // Read before the backend starts: the toolkit takes the activation token out of the
  // environment as it starts.
  single_instance::Handover self = single_instance::current_process_handover();
  if (auto started = backend.start(context); !started) return started.error();
  RuntimeHooks hooks{builder.page_load_hook, builder.command_handler,
                     facility_page_scripts(builder.facilities), builder.page_failure_texts};
  std::shared_ptr<Runtime> runtime = backend.make_runtime(std::move(context), std::move(hooks));
  const ApplicationContext& ctx = runtime->context();

  for (const Facility& facility : builder.facilities) {
    switch (facility.kind) {
      case Facility::Kind::single_instance: {
        auto primary = set_up_single_instance(backend, runtime, facility, self);
        if (!primary) return primary.error();
        // A later start hands over to the running instance and ends here.
        if (!primary.value()) return RunOutcome{RunOutcome::Kind::handed_over, 0};
        break;
      }
      case Facility::Kind::updater: {
        auto read = updater::updater_settings_of(ctx.config.pluginSettings);
        if (!read) return base::make_error(read.message());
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
  runtime->post_to_ui([&backend, runtime, setup]() mutable {
    const auto& config = runtime->context().config;
    for (const auto& settings : config.windowList) {
      if (!settings.create) continue;
      auto spec = spec_from_settings(settings, config);
      if (!spec) return backend.fail_setup(spec.message());
      if (auto created = backend.create_window(spec.value()); !created)
        return backend.fail_setup(created.message());
    }
    if (setup) {
      AppHandle app(runtime);
      if (auto result = setup(app); !result)
        backend.fail_setup("error encountered during setup hook: " + result.message());
    }
  });
  return RunOutcome{RunOutcome::Kind::exited, backend.run_loop()};
}

}  // namespace shell
