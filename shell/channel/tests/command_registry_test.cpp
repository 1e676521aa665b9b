// The router runs the facility commands of the registry that it is given, by their exact keys.
#include "shell/channel/command_registry.h"

#include <gtest/gtest.h>

#include <optional>

#include "shell/headless/headless_runtime.h"

namespace shell::channel {
namespace {

class AdmitFacilities : public CommandGate {
 public:
  GateDecision resolve(std::string_view, const CallerInfo&) const override {
    GateDecision decision;
    decision.route = GateDecision::Route::facility;
    return decision;
  }
};

class NoWindows : public WindowHost {
 public:
  base::Result<void> create_page_window(const PageWindowRequest&) override {
    return base::make_error("no windows here");
  }
  std::pair<double, double> display_size() override { return {800, 600}; }
  std::size_t page_window_count() override { return 0; }
  void show_page_dialog(const MessageDialog&, std::function<void(bool)> done) override {
    done(false);
  }
};

TEST(CommandRegistry, TheRouterRunsTheCommandsThatAFacilityAdded) {
  CommandRegistry commands;
  commands.add("probe|ping", [](const CommandContext& c) { c.reply(true, c.call.args); });
  EXPECT_NE(commands.find("probe|ping"), nullptr);
  EXPECT_EQ(commands.find("probe|pin"), nullptr);
  EXPECT_EQ(commands.find("probe|ping|more"), nullptr);

  auto rt = headless::HeadlessRuntime::create();
  NoWindows host;
  Router router(rt->handle(), nullptr, std::make_shared<AdmitFacilities>(), host, commands);
  struct Case {
    std::string command;
    bool ok;
    nlohmann::json value;
  };
  const Case cases[] = {
      {"plugin:probe|ping", true, {{"n", 1}}},
      {"plugin:probe|pong", false, "Command pong not found"},
      {"plugin:probe|ping|more", false, "Command ping not found"},
      // The shell's own commands are not there unless the registry holds them.
      {"plugin:window|set_title", false, "Command set_title not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ChannelCall call;
    call.command = c.command;
    call.args = {{"n", 1}};
    std::optional<std::pair<bool, nlohmann::json>> answer;
    router.handle(std::move(call),
                  [&](bool ok, nlohmann::json value) { answer.emplace(ok, std::move(value)); });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first, c.ok);
    EXPECT_EQ(answer->second, c.value);
  }
}

}  // namespace
}  // namespace shell::channel
