// The assembly over the headless backend: the facilities in the order added with their page
// scripts and refusals, the configured windows before the set-up hook, and a second start.
#include "shell/assembly/assembly.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>

#include "shell/headless/headless_backend.h"
#include "shell/page_api/page_api.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace shell {
namespace {

using headless::HeadlessBackend;
using namespace std::chrono_literals;

// A context with one configured window, the portal's start page, and updater settings.
ApplicationContext context_with(nlohmann::json updater = nlohmann::json()) {
  ApplicationContext context;
  context.config.appIdentifier = "org.velmora.assemblytest";
  config::WindowSettings main;
  main.label = "main";
  main.title = "first title";
  main.url = config::ExternalAddress{base::Url::parse("https://portal.example/pc.php").value()};
  context.config.windowList.push_back(main);
  if (!updater.is_null()) context.config.pluginSettings["updater"] = std::move(updater);
  return context;
}

// Each run gets a runtime folder of its own for the instance lock.
class Assembly : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1); }
  test_support::TempDir dir_;
};

TEST_F(Assembly, FacilitiesGiveTheirPageScriptsInTheOrderAdded) {
  using page_api::kDialogFacilityScript, page_api::kLinkClicksScript, page_api::kOpenerLinksScript,
      page_api::kShellLinksScript;
  struct Case {
    std::vector<Facility> facilities;
    std::vector<std::string_view> scripts;
  } cases[] = {
      {{make_shell_facility(), make_dialog_facility(), make_opener_facility(true)},
       {kLinkClicksScript, kShellLinksScript, kDialogFacilityScript, kOpenerLinksScript}},
      {{make_dialog_facility(), make_opener_facility(true), make_shell_facility()},
       {kDialogFacilityScript, kLinkClicksScript, kOpenerLinksScript, kShellLinksScript}},
      {{make_opener_facility(false), make_updater_facility()}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(facility_page_scripts(c.facilities), c.scripts);
  }
  HeadlessBackend backend;
  AppBuilder builder = create_app_builder();
  add_plugin_to_builder(builder, make_dialog_facility());
  ASSERT_TRUE(assemble_and_run(backend, std::move(builder), context_with()).ok());
  EXPECT_EQ(backend.hooks().facility_scripts,
            (std::vector<std::string_view>{kDialogFacilityScript}));
}

TEST_F(Assembly, WindowsComeBeforeTheSetUpHookWhichSeesThem) {
  HeadlessBackend backend;
  AppBuilder builder = create_app_builder();
  add_plugin_to_builder(builder, make_single_instance_facility(nullptr));
  std::vector<std::string> seen;
  set_setup_hook(builder, [&](AppHandle& app) -> base::Result<void> {
    seen = app.runtime().window_labels();
    return base::ok();
  });
  auto outcome = assemble_and_run(backend, std::move(builder), context_with());
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(outcome->kind, RunOutcome::Kind::exited);
  EXPECT_EQ(seen, std::vector<std::string>{"main"});
  EXPECT_EQ(backend.steps(), (std::vector<std::string>{"start", "runtime", "window main", "loop"}));
  ASSERT_EQ(backend.windows().size(), 1u);
  EXPECT_EQ(backend.windows()[0].url, "https://portal.example/pc.php");
  EXPECT_EQ(backend.windows()[0].title, "first title");
}

TEST_F(Assembly, FailuresStopTheStartWhereTheyHappen) {
  // A refused updater setting fails the build before a later facility is set up.
  {
    HeadlessBackend backend;
    AppBuilder builder = create_app_builder();
    add_plugin_to_builder(builder, make_updater_facility());
    add_plugin_to_builder(builder, make_global_shortcut_facility({make_hot_key(0, 122)}, nullptr));
    auto outcome = assemble_and_run(
        backend, std::move(builder),
        context_with({{"endpoints", {"http://updates.example/latest.json"}}, {"pubkey", "k"}}));
    ASSERT_FALSE(outcome.ok());
    EXPECT_NE(outcome.message().find("updater"), std::string::npos) << outcome.message();
    EXPECT_TRUE(backend.runtime()->shortcuts().empty());
    EXPECT_TRUE(backend.windows().empty());
  }
  // A configured window that cannot be made, and a failing set-up hook, end the start with
  // their message; the hook does not run after a failed window.
  struct Case {
    bool bad_window;
    std::string failure;
  } cases[] = {
      {true, "data"},
      {false, "error encountered during setup hook: no tray"},
  };
  for (const auto& c : cases) {
    HeadlessBackend backend;
    AppBuilder builder = create_app_builder();
    bool hook_ran = false;
    set_setup_hook(builder, [&](AppHandle&) -> base::Result<void> {
      hook_ran = true;
      return base::make_error("no tray");
    });
    auto context = context_with();
    if (c.bad_window)
      context.config.windowList[0].url =
          config::OtherSchemeAddress{base::Url::parse("data:text/html,x").value()};
    ASSERT_TRUE(assemble_and_run(backend, std::move(builder), std::move(context)).ok());
    ASSERT_TRUE(backend.setup_failure().has_value());
    EXPECT_NE(backend.setup_failure()->find(c.failure), std::string::npos)
        << *backend.setup_failure();
    EXPECT_EQ(hook_ran, !c.bad_window);
  }
}

TEST_F(Assembly, ALaterStartHandsOverToTheRunningInstanceWithItsActivationToken) {
  std::atomic<int> second_starts{0};
  std::vector<std::string> log_at_callback;
  HeadlessBackend first;
  AppBuilder builder = create_app_builder();
  add_plugin_to_builder(builder, make_single_instance_facility([&](const AppHandle&, auto, auto) {
                          log_at_callback = first.runtime()->log();
                          ++second_starts;
                        }));
  std::optional<RunOutcome> later;
  // While the first instance runs (its set-up hook), a second start of the same program, by a
  // launcher that gave it a token.
  set_setup_hook(builder, [&](AppHandle&) -> base::Result<void> {
    ::setenv("XDG_ACTIVATION_TOKEN", "launcher-token", 1);
    HeadlessBackend second;
    AppBuilder again = create_app_builder();
    add_plugin_to_builder(again, make_single_instance_facility(nullptr));
    auto outcome = assemble_and_run(second, std::move(again), context_with());
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    if (outcome) later = *outcome;
    EXPECT_TRUE(second.windows().empty());
    return base::ok();
  });
  ASSERT_TRUE(assemble_and_run(first, std::move(builder), context_with()).ok());
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->kind, RunOutcome::Kind::handed_over);
  EXPECT_EQ(later->exit_code, 0);
  ASSERT_TRUE(test_support::eventually([&] { return second_starts == 1; }));
  // The token is in the runtime's hands before the callback brings the window forward.
  ASSERT_FALSE(log_at_callback.empty());
  EXPECT_EQ(log_at_callback.back(), "use_activation_token launcher-token");
}

}  // namespace
}  // namespace shell
