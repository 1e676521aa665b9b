// Start-up: the shell assembled with its facilities and hooks, the context built on its own
// thread, and the event loop run until the application exits.
#include "client/src/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "client/context/generated_context.h"
#include "client/src/greet.h"
#include "client/src/page_failure.h"
#include "client/src/page_load.h"
#include "client/src/second_instance.h"
#include "client/src/setup.h"
#include "shell/builder.h"

namespace client {
namespace {

constexpr const char* kContextThreadName = "gen-app-context";  // at most 15 bytes on Linux
constexpr const char* kContextFailureMessage =
    "the generated application context failed to be created\n";
constexpr const char* kRunFailureMessage = "error while running the application: ";

struct ContextThread {
  const ContextBuilder* build;
  std::optional<shell::ApplicationContext> context;  // empty when the thread failed
};

void* context_thread_body(void* arg) {
  auto* job = static_cast<ContextThread*>(arg);
  // Named by itself, so that the name holds from its first step on.
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    job->context = (*job->build)();
  } catch (const ContextBuildFailure&) {
    // The build wrote its own report; the empty result tells the waiting thread.
  } catch (const std::bad_alloc&) {
    // Memory exhaustion ends the process at once, as everywhere else.
    std::fputs("memory allocation failed while building the application context\n", stderr);
    std::abort();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the context thread failed: %s\n", e.what());
  }
  return nullptr;
}

}  // namespace

std::optional<shell::ApplicationContext> build_on_context_thread(const ContextBuilder& build) {
  ContextThread job{&build, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = pthread_attr_setstacksize(&attr, kContextThreadStackSize);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attr, context_thread_body, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    shell::exit_process(kFailedStartExitCode);
  }
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

void run_with_context_builder(const ContextBuilder& build) {
  auto builder = shell::create_app_builder();
  shell::add_plugin_to_builder(builder, shell::make_single_instance_facility(on_second_instance));
  shell::add_plugin_to_builder(builder, shell::make_shell_facility());
  shell::add_plugin_to_builder(builder, shell::make_updater_facility());
  shell::add_plugin_to_builder(builder, shell::make_global_shortcut_facility({}, nullptr));
  shell::add_plugin_to_builder(builder, shell::make_dialog_facility());
  shell::add_plugin_to_builder(builder, shell::make_opener_facility(true));
  shell::set_setup_hook(builder, setup_app);
  shell::set_page_load_hook(builder, on_page_load);
  shell::set_command_handler(builder, greet);
  shell::set_page_failure_texts(builder, page_failure_texts());

  auto context = build_on_context_thread(build);
  if (!context) {
    std::fputs(kContextFailureMessage, stderr);
    shell::exit_process(kFailedStartExitCode);
  }

  auto ran = shell::run_app(std::move(builder), std::move(*context));
  if (!ran.ok()) {
    std::fprintf(stderr, "%s%s\n", kRunFailureMessage, ran.message().c_str());
    shell::exit_process(kFailedStartExitCode);
  }
}

void run() { run_with_context_builder(generated_context); }

}  // namespace client
