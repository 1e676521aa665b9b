// The update check with its dialogs, and the update step that follows an accepted prompt.
//
// The network answers on the UI thread, where the transfers run without holding a thread;
// what takes long or blocks a thread (reading the manifest, the dialogs, verifying a large
// package, the installation) goes on as a task of the asynchronous runtime.
#include "client/src/app_update.h"

#include "generated/app_config_data.h"
#include "shell/dialog.h"
#include "shell/facilities/updater/install.h"
#include "shell/facilities/updater/settings.h"
#include "shell/process.h"

namespace client {

namespace updater = shell::updater;

namespace {

// Runs blocking work as a task of the asynchronous runtime.
updater::BlockingRunner as_task(const shell::AppHandle& app) {
  return [app = shell::clone_app_handle(app)](std::function<void()> work) {
    shell::spawn_async_task(app, std::move(work));
  };
}

// The check has answered: the up-to-date message or the prompt, in a task of its own.
void answer_check(const shell::AppHandle& app, bool silent,
                  base::Result<std::optional<updater::UpdateInfo>> found, const UpdateDone& done) {
  if (!found) return done(found.error());
  auto dialogs = shell::get_dialog_state(app);
  if (!found->has_value()) {
    if (!silent) {
      (void)shell::show_dialog_and_wait(
          shell::new_message_dialog(dialogs, std::string(kUpToDateMessage)));
    }
    return done(base::ok());
  }
  auto prompt = shell::new_message_dialog(dialogs, std::string(kUpdatePromptMessage));
  prompt.buttons = shell::MessageDialogButtons{shell::MessageDialogButtons::Kind::ok_cancel_custom,
                                               std::string(kUpdateAcceptLabel),
                                               std::string(kUpdateDeclineLabel)};
  if (!shell::show_dialog_and_wait(prompt)) return done(base::ok());
  download_update(app, **found, done);
}

// The package is downloaded to its work folder and verified: the installation, in the task
// that verified it.
void install_downloaded(const shell::AppHandle& app, const updater::UpdateInfo& update,
                        base::Result<updater::PackageFile> package, const UpdateDone& done) {
  if (!package) return done(package.error());
  updater::InstallHooks hooks;
  // The installer is started the way the shell starts every program: from an argument array.
  hooks.start_installer = [&app](const shell::ProcessCommand& command) {
    return shell::spawn_process(app, command);
  };
  hooks.clean_up_before_exit = [handle = shell::clone_app_handle(app)] {
    shell::clean_up_before_exit(handle);
  };
  hooks.exit_process = [](int code) { shell::exit_process(code); };
  auto installed = updater::install_update(update, std::move(package).value(), hooks);
  if (!installed) return done(installed);
  shell::restart_app(app);
}

}  // namespace

void check_update_at_startup(shell::AppHandle app) {
  check_update(app, true, [](auto) {});
}

void check_update_from_tray(shell::AppHandle app) {
  check_update(app, false, [](auto) {});
}

base::Result<updater::Updater> get_updater(const shell::AppHandle& app) {
  auto settings = updater::updater_settings_of(shell::app_context(app).config.pluginSettings);
  if (!settings) return settings.error();
  updater::TransportOptions transport;
  transport.extra_ca_pem = std::string(generated::kUpdaterExtraCaPem);
  const auto& identity = shell::package_info(app);
  // The installer starts the new version with the arguments this one was started with.
  return updater::make_updater(std::move(settings).value(), identity.package_version,
                               identity.product_name, shell::process_arguments(),
                               std::move(transport));
}

void check_update(const shell::AppHandle& app, bool silent, UpdateDone done) {
  auto made = get_updater(app);
  if (!made) return done(made.error());
  // The manifest is read, and the answer given, in tasks of the asynchronous runtime.
  updater::check_for_update(
      *made,
      [app = shell::clone_app_handle(app), silent, done = std::move(done)](auto found) {
        answer_check(app, silent, std::move(found), done);
      },
      as_task(app));
}

void on_download_chunk(size_t, std::optional<uint64_t>) {}

void on_download_finished() {}

void download_update(const shell::AppHandle& app, const updater::UpdateInfo& update,
                     UpdateDone done) {
  updater::DownloadOptions options;
  options.run_blocking = as_task(app);
  updater::download_update(
      update, on_download_chunk, on_download_finished,
      [app = shell::clone_app_handle(app), update, done = std::move(done)](auto package) {
        install_downloaded(app, update, std::move(package), done);
      },
      std::move(options));
}

}  // namespace client
