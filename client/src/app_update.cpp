// The update check with its dialogs, and the update step that follows an accepted prompt.
#include "src/app_update.h"

#include "generated/app_config_data.h"
#include "shell/dialog.h"
#include "shell/process.h"
#include "shell/updater/install.h"
#include "shell/updater/settings.h"

namespace client {

namespace updater = shell::updater;

void check_update_at_startup(shell::AppHandle app) { (void)check_update(app, true); }

void check_update_from_tray(shell::AppHandle app) { (void)check_update(app, false); }

base::Result<updater::Updater> get_updater(const shell::AppHandle& app) {
  const auto& context = shell::app_context(app);
  auto it = context.config.pluginSettings.find("updater");
  auto settings = updater::read_updater_settings(
      it == context.config.pluginSettings.end() ? nlohmann::json() : it->second);
  if (!settings) return base::Error{updater::updater_settings_error(settings.message())};
  updater::TransportOptions transport;
  transport.extra_ca_pem = std::string(generated::kUpdaterExtraCaPem);
  const auto& identity = shell::package_info(app);
  // The installer starts the new version with the arguments this one was started with.
  return updater::make_updater(std::move(settings).value(), identity.package_version,
                               identity.product_name, shell::process_arguments(),
                               std::move(transport));
}

base::Result<void> check_update(const shell::AppHandle& app, bool silent) {
  auto made = get_updater(app);
  if (!made) return made.error();
  auto found = updater::check_for_update(*made);
  if (!found) return found.error();

  auto dialogs = shell::get_dialog_state(app);
  if (!found->has_value()) {
    if (silent) return base::ok();
    (void)shell::show_dialog_and_wait(
        shell::new_message_dialog(dialogs, std::string(kUpToDateMessage)));
    return base::ok();
  }
  auto prompt = shell::new_message_dialog(dialogs, std::string(kUpdatePromptMessage));
  prompt.buttons = shell::MessageDialogButtons{shell::MessageDialogButtons::Kind::ok_cancel_custom,
                                               std::string(kUpdateAcceptLabel),
                                               std::string(kUpdateDeclineLabel)};
  if (!shell::show_dialog_and_wait(prompt)) return base::ok();
  return download_update(app, **found);
}

void on_download_chunk(size_t, std::optional<uint64_t>) {}

void on_download_finished() {}

base::Result<void> download_update(const shell::AppHandle& app, const updater::UpdateInfo& update) {
  auto bytes = updater::download_update(update, on_download_chunk, on_download_finished);
  if (!bytes) return bytes.error();

  updater::InstallHooks hooks;
  // The installer is started the way the shell starts every program: from an argument array.
  hooks.start_installer = [&app](const updater::InstallerCommand& command) {
    return shell::spawn_process(app, shell::ProcessCommand{command.program, command.args});
  };
  hooks.clean_up_before_exit = [handle = shell::clone_app_handle(app)] {
    shell::clean_up_before_exit(handle);
  };
  hooks.exit_process = [](int code) { shell::exit_process(code); };
  auto installed = updater::install_update(update, std::move(bytes).value(), hooks);
  if (!installed) return installed;
  shell::restart_app(app);
}

}  // namespace client
