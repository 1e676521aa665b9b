// Fuzzes the updater's settings read from their JSON text.
#include "fuzz_input.h"
#include "shell/facilities/updater/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto settings = shell::updater::read_updater_settings_text(fuzz::text_of(data, size));
  if (settings) {
    (void)settings->install_mode();
    (void)settings->installer_args();
  }
  return 0;
}
