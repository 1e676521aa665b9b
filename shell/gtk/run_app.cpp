// The real program's run call: the portable assembly over the GTK backend, and the end of
// the process with the code of its outcome.
#include <malloc.h>

#include <cstdio>

#include "gtk_runtime.h"
#include "shell/assembly/assembly.h"
#include "web_sandbox.h"

namespace shell {

namespace {

class GtkBackend : public Backend {
 public:
  base::Result<void> start(const ApplicationContext& context) override {
    // Whether the web sandbox can start is found out while the toolkit starts.
    gtk::start_web_sandbox_probe();
    // Windows carry the identifier as both parts of their window class, whatever name the
    // program was started under, so that the desktop matches them to the program's desktop
    // entry. GTK's start sets the class from the program name, so it is set again after it.
    const std::string& id = context.config.appIdentifier;
    if (!id.empty()) g_set_prgname(id.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return base::make_error("cannot open the display");
    if (!id.empty()) gdk_set_program_class(id.c_str());
    return base::ok();
  }

  std::shared_ptr<Runtime> make_runtime(ApplicationContext context, RuntimeHooks hooks) override {
    std::optional<Csp> policy;
    if (context.config.contentSecurityPolicy)
      policy = Csp::parse(*context.config.contentSecurityPolicy);
    runtime_ = std::make_shared<gtk::GtkRuntime>(std::move(context), std::move(hooks));
    runtime_->set_content_security_policy(std::move(policy));
    runtime_->attach_router();
    return runtime_;
  }

  base::Result<void> create_window(const WindowSpec& spec) override {
    return runtime_->create_window(spec);
  }

  void add_clean_up(std::function<void()> step) override {
    runtime_->add_clean_up(std::move(step));
  }

  [[noreturn]] void fail_setup(const std::string& message) override {
    std::fprintf(stderr, "Failed to setup app: %s\n", message.c_str());
    exit_process(101);
  }

  int run_loop() override {
    // The start-up's temporaries (the context built on a thread of its own, the style sheet
    // that a dark theme replaces) leave free pages in the heap that the allocator keeps; they
    // go back to the system once the configured windows and the set-up hook have run, which
    // the loop does first.
    runtime_->post_to_ui([] { malloc_trim(0); });
    gtk_main();
    runtime_->mark_loop_ended();
    return runtime_->exit_code();
  }

 private:
  std::shared_ptr<gtk::GtkRuntime> runtime_;
};

}  // namespace

base::Result<void> run_app(AppBuilder builder, ApplicationContext context) {
  GtkBackend backend;
  auto outcome = assemble_and_run(backend, std::move(builder), std::move(context));
  if (!outcome) return outcome.error();
  exit_process(outcome->exit_code);
}

}  // namespace shell
