// The program as the user starts it. A later start hands over to the running instance here and
// ends, before anything of the toolkit or the web engine is loaded: loading them costs far
// more than the hand-over itself. A first start loads the program and runs it, and the
// program takes the instance itself, so that starts that race are settled as before.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "client/src/program_entry.h"
#include "generated/app_config_data.h"
#include "shell/facilities/single_instance/single_instance.h"

namespace {

// The program's module, at its place relative to this program's own folder (the same in the
// build as where both are installed); empty when this program's own path cannot be read.
std::string program_module() {
  char self[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof self) return {};
  std::string path(self, static_cast<std::size_t>(length));
  path.erase(path.rfind('/') + 1);
  return path + VELMORA_PROGRAM_MODULE;
}

int failed_start(const std::string& why) {
  std::fprintf(stderr, "cannot load the program: %s\n", why.c_str());
  return client::kFailedStartExitCode;
}

}  // namespace

int main() {
  namespace si = shell::single_instance;
  if (si::try_hand_over(client::generated::kAppIdentifier, si::current_process_handover())) {
    return 0;
  }
  std::string module = program_module();
  if (module.empty()) return failed_start("the path of /proc/self/exe cannot be read");
  void* program = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (program == nullptr) return failed_start(::dlerror());
  auto entry = reinterpret_cast<int (*)()>(::dlsym(program, client::kProgramEntry));
  if (entry == nullptr) return failed_start(::dlerror());
  return entry();
}
