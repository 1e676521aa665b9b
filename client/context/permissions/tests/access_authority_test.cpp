// Tests of the access authority: admission by caller and window, routing, refusals and scopes.
#include "client/context/permissions/access_authority.h"

#include <gtest/gtest.h>

#include <thread>

#include "client/context/permissions/src/generated_tables.h"

namespace client::permissions {
namespace {

const AccessAuthority& authority() {
  static const std::unique_ptr<AccessAuthority> built = [] {
    auto result = build_access_authority();
    EXPECT_TRUE(result.ok()) << result.message();
    return std::move(result).value();
  }();
  return *built;
}

// Whether the gate admits a call from the address in the window; a refusal carries its text.
bool admitted(const AccessAuthority& gate, std::string_view command, std::string_view address,
              std::string_view window) {
  const shell::CallerInfo caller{std::string(address), std::string(address), true,
                                 std::string(window), std::string(window)};
  auto decision = gate.resolve(command, caller);
  if (decision.route == shell::GateDecision::Route::refused) {
    EXPECT_EQ(decision.error, shell::command_not_allowed_text(command));
    return false;
  }
  return true;
}

TEST(AccessAuthority, HoldsTheTablesItWasBuiltFrom) {
  EXPECT_EQ(authority().catalogTable().size(), 15u);
  EXPECT_EQ(authority().allowedGrantTable().size(), 104u);
  EXPECT_TRUE(authority().deniedGrantTable().empty());
  EXPECT_TRUE(authority().commandScopeTable().empty());
  EXPECT_TRUE(authority().commandScopeCache().empty());
  EXPECT_EQ(authority().pluginScopeTable().size(), 1u);
  EXPECT_EQ(authority().pluginScopeTable().count("opener"), 1u);
  EXPECT_FALSE(authority().hasOwnCatalog());
}

// Admission for each kind of caller, in the windows "main", "newwindow" and a link window.
TEST(AccessAuthority, AdmitsCallersByOriginAndWindow) {
  struct Case {
    std::string address;
    bool open, updater_in_main;
  };
  const std::string dev(tables::kDevOrigin), maker(tables::kMakerWwwOrigin);
  const Case cases[] = {
      {"velmora://localhost", true, true},
      {"velmora://localhost/index.html", true, true},
      {"https://game.example.org", true, false},
      {"https://game.example.org/pc.php?x=1", true, false},
      {maker, true, false},
      {dev, true, false},
      {"http://example.net", true, false},
      {"https://game.example.org:8443", false, false},
      {"http://127.0.0.1:8001", false, false},
      {"null", false, false},
  };
  for (const Case& c : cases) {
    for (std::string_view window :
         {"main", "newwindow", "aHR0cHM6Ly93d3cudmVsbW9yYS5leGFtcGxlL2dhbWU"}) {
      SCOPED_TRACE(c.address + std::string(" in ") + std::string(window));
      EXPECT_EQ(admitted(authority(), "plugin:window|set_title", c.address, window), c.open);
      EXPECT_EQ(admitted(authority(), "plugin:webview|webview_size", c.address, window), c.open);
      EXPECT_EQ(admitted(authority(), "plugin:path|join", c.address, window), c.open);
      EXPECT_EQ(admitted(authority(), "plugin:updater|check", c.address, window),
                window == "main" && c.updater_in_main);
      EXPECT_FALSE(admitted(authority(), "plugin:window|set_size", c.address, window));
    }
  }
}

TEST(AccessAuthority, RoutesCommandTexts) {
  struct Case {
    std::string_view text;
    std::string_view address;
    enum Outcome { to_program, to_facility, refused } outcome;
    std::string_view facility, command;
  };
  const Case cases[] = {
      {"greet", "https://game.example.org:8443", Case::to_program, "", "greet"},
      {"greet", "null", Case::to_program, "", "greet"},
      {"unknown", "https://game.example.org", Case::to_program, "", "unknown"},
      {"Plugin:window|title", "velmora://localhost", Case::to_program, "", "Plugin:window|title"},
      {"", "velmora://localhost", Case::to_program, "", ""},
      {"plugin:window|title", "velmora://localhost", Case::to_facility, "window", "title"},
      {"plugin:path|join|more", "velmora://localhost", Case::refused, "", ""},
      {"plugin:path", "velmora://localhost", Case::refused, "", ""},
      {"plugin:", "velmora://localhost", Case::refused, "", ""},
      {"plugin:nosuch|thing", "velmora://localhost", Case::refused, "", ""},
      {"plugin:updater|check", "velmora://localhost", Case::to_facility, "updater", "check"},
      {kChannelDataCommand, "https://game.example.org:8443", Case::to_facility, "__velmora__",
       "fetch_channel_data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const shell::CallerInfo caller{std::string(c.address), "", true, "main", "main"};
    auto decision = authority().resolve(c.text, caller);
    if (c.outcome == Case::refused) {
      ASSERT_EQ(decision.route, shell::GateDecision::Route::refused);
      EXPECT_EQ(decision.error,
                std::string("Command ") + std::string(c.text) + " not allowed by ACL");
      continue;
    }
    ASSERT_NE(decision.route, shell::GateDecision::Route::refused) << decision.error;
    EXPECT_EQ(decision.route, c.outcome == Case::to_program
                                  ? shell::GateDecision::Route::app_handler
                                  : shell::GateDecision::Route::facility);
    // A program command goes to the program's handler by its whole text.
    const shell::CommandKey key = shell::split_command_key(c.text);
    EXPECT_EQ(key.is_facility, c.outcome == Case::to_facility);
    EXPECT_EQ(key.facility, c.facility);
    EXPECT_EQ(key.is_facility ? key.command : c.text, c.command);
  }
  EXPECT_EQ(shell::command_not_found_text("join"), "Command join not found");

  const shell::CommandKey split = shell::split_command_key("plugin:path|join|more");
  EXPECT_TRUE(split.is_facility);
  EXPECT_EQ(split.facility, "path");
  EXPECT_EQ(split.command, "join");
}

TEST(AccessAuthority, ShellGateJudgesByTheSendersOrigin) {
  shell::CallerInfo portal{"https://game.example.org", "velmora://localhost/index.html", false,
                           "main", "main"};
  auto refused = authority().resolve("plugin:updater|check", portal);
  EXPECT_EQ(refused.route, shell::GateDecision::Route::refused);
  EXPECT_EQ(refused.error, "Command plugin:updater|check not allowed by ACL");

  shell::CallerInfo local{"velmora://localhost", "velmora://localhost/index.html", true, "main",
                          "main"};
  auto opener = authority().resolve("plugin:opener|open_url", local);
  EXPECT_EQ(opener.route, shell::GateDecision::Route::facility);
  ASSERT_TRUE(opener.scopes);
  EXPECT_TRUE(opener.scopes->check_open_url("https://example.net/", std::nullopt).ok());
  EXPECT_FALSE(authority().resolve("plugin:window|set_title", local).scopes);

  // A frame whose origin the channel could not tell gets no grant, whatever page holds it.
  shell::CallerInfo unknown{"", "velmora://localhost/index.html", false, "main", "main"};
  EXPECT_EQ(authority().resolve("plugin:window|title", unknown).route,
            shell::GateDecision::Route::refused);

  auto greet = authority().resolve("greet", portal);
  EXPECT_EQ(greet.route, shell::GateDecision::Route::app_handler);
}

// The outcome depends on the grant tables only: the catalogs are never read, and a denied
// entry refuses by origin before the allowed table is asked.
TEST(AccessAuthority, DeniedEntriesRefuseByOriginAndCatalogsChangeNothing) {
  auto local_grant = [] {
    return CommandGrant{std::nullopt, {}, {}, GrantOrigin{GrantOrigin::Local{}}};
  };
  auto open_grant = [](std::optional<std::string_view> origin) {
    CommandGrant grant{std::nullopt,
                       {compile_label_glob("*").value()},
                       {compile_label_glob("*").value()},
                       GrantOrigin{GrantOrigin::Local{}}};
    if (origin) grant.origin = parse_remote_url_pattern(*origin).value();
    return grant;
  };
  ResolvedAccess access;
  access.allowedGrantTable["plugin:path|join"] = {open_grant(std::nullopt),
                                                  open_grant("https://*")};
  access.deniedGrantTable["plugin:path|join"] = {local_grant()};
  auto gate = make_access_authority(CatalogTable{}, std::move(access));
  EXPECT_FALSE(admitted(*gate, "plugin:path|join", "velmora://localhost", "main"));
  EXPECT_TRUE(admitted(*gate, "plugin:path|join", "https://game.example.org", "main"));

  // The same table without catalogs decides as the full authority does.
  ResolvedAccess plain{
      authority().allowedGrantTable(), {}, {}, authority().pluginScopeTable(), false};
  auto bare = make_access_authority(CatalogTable{}, std::move(plain));
  for (std::string_view key :
       {"plugin:window|set_title", "plugin:updater|install", "plugin:shell|execute"})
    for (std::string_view address : {"velmora://localhost", "https://game.example.org"})
      EXPECT_EQ(admitted(*bare, key, address, "main"), admitted(authority(), key, address, "main"))
          << key;
}

TEST(AccessAuthority, OwnCatalogMakesProgramCommandsNeedAGrant) {
  ResolvedAccess access;
  access.hasOwnCatalog = true;
  auto gate = make_access_authority(CatalogTable{}, std::move(access));
  EXPECT_FALSE(admitted(*gate, "greet", "velmora://localhost", "main"));
  EXPECT_TRUE(admitted(*gate, kChannelDataCommand, "null", "main"));
}

TEST(OpenerScope, ConvertedOnceAndReused) {
  ResolvedAccess access{{}, {}, {}, authority().pluginScopeTable(), false};
  auto gate = make_access_authority(CatalogTable{}, std::move(access));
  EXPECT_TRUE(gate->pluginScopeCache().empty());
  auto first = gate->opener_global_scope();
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_FALSE(gate->pluginScopeCache().empty());
  auto second = gate->opener_global_scope();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.value().get(), second.value().get());
  EXPECT_EQ(first.value()->allow.size(), 4u);
  EXPECT_TRUE(first.value()->deny.empty());
}

// The shell's opener asks through the gate: the first check converts the plug-in scope into
// the cache, later calls reuse it, and values that do not convert fail every check.
TEST(OpenerScope, TheShellsChecksUseTheCachedScope) {
  ResolvedAccess access{
      authority().allowedGrantTable(), {}, {}, authority().pluginScopeTable(), false};
  auto gate = make_access_authority(CatalogTable{}, std::move(access));
  const shell::CallerInfo page{"https://game.example.org", "", true, "main", "main"};
  auto first = gate->resolve("plugin:opener|open_url", page);
  ASSERT_TRUE(first.scopes);
  EXPECT_TRUE(gate->pluginScopeCache().empty());
  EXPECT_TRUE(first.scopes->check_open_url("mailto:a@b.example", std::nullopt).ok());
  EXPECT_FALSE(gate->pluginScopeCache().empty());
  const OpenerScope* converted = gate->opener_global_scope().value().get();
  auto refused = gate->resolve("plugin:opener|open_url", page)
                     .scopes->check_open_url("file:///etc/passwd", std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(gate->opener_global_scope().value().get(), converted);

  PluginScopeTable broken;
  broken["opener"] = PluginScope{{nlohmann::json("https://*")}, {}};
  ResolvedAccess bad{authority().allowedGrantTable(), {}, {}, std::move(broken), false};
  auto bad_gate = make_access_authority(CatalogTable{}, std::move(bad));
  auto scopes = bad_gate->resolve("plugin:opener|open_url", page).scopes;
  ASSERT_TRUE(scopes);
  for (int call = 0; call < 2; ++call) {
    auto failed = scopes->check_open_url("https://example.net/", std::nullopt);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.message().rfind("error deserializing scope: ", 0), 0u) << failed.message();
  }
}

TEST(OpenerScope, OpensOnlyTheFourSchemesWithTheDefaultHandler) {
  auto scope = authority().opener_global_scope();
  ASSERT_TRUE(scope.ok()) << scope.message();
  const OpenerScope none;
  struct Case {
    std::string_view url;
    std::optional<std::string_view> with;
    bool opens;
  };
  const Case cases[] = {
      {"https://any.host:8443/path/x?q=1#f", std::nullopt, true},
      {"http://example.net", std::nullopt, true},
      {"mailto:someone@example.net", std::nullopt, true},
      {"tel:+861234", std::nullopt, true},
      {"https:\\\\host\\path", std::nullopt,
       true},  // a backslash in the address stands for a slash
      {"file:///etc/passwd", std::nullopt, false},
      {"HTTPS://example.net", std::nullopt, false},
      {"ftp://example.net", std::nullopt, false},
      {"javascript:alert(1)", std::nullopt, false},
      {"", std::nullopt, false},
      {"https://example.net", "firefox", false},
  };
  for (const Case& c : cases) {
    auto result = check_open_url(c.url, c.with, none, *scope.value());
    EXPECT_EQ(result.ok(), c.opens) << c.url;
    if (!result.ok()) {
      std::string expected = std::string("Not allowed to open url ") + std::string(c.url);
      if (c.with) expected += std::string(" with ") + std::string(*c.with);
      EXPECT_EQ(result.message(), expected);
    }
  }
  // A deny entry wins over any allow entry.
  PluginScope deny_mail{{}, {nlohmann::json{{"url", "mailto:*"}}}};
  auto denied = convert_opener_scope(deny_mail);
  ASSERT_TRUE(denied.ok());
  EXPECT_FALSE(check_open_url("mailto:a@b", std::nullopt, denied.value(), *scope.value()).ok());
  EXPECT_TRUE(check_open_url("tel:1", std::nullopt, denied.value(), *scope.value()).ok());
}

// A grant's scope id brings that scope's entries to the command; the deny entry then wins over
// the plug-in-wide allow list.
TEST(OpenerScope, CommandScopesComeFromTheAdmittingGrantsScopeIds) {
  CommandGrant grant{7, {compile_label_glob("*").value()}, {}, GrantOrigin{GrantOrigin::Local{}}};
  ResolvedAccess access;
  access.allowedGrantTable["plugin:opener|open_url"] = {grant, grant};
  access.commandScopeTable[7] = PluginScope{{}, {nlohmann::json{{"url", "mailto:*"}}}};
  access.pluginScopeTable = authority().pluginScopeTable();
  auto gate = make_access_authority(CatalogTable{}, std::move(access));
  EXPECT_EQ(gate->commandScopeCache().size(), 1u);

  const shell::CallerInfo local{"velmora://localhost", "", true, "main", "main"};
  auto scopes = gate->resolve("plugin:opener|open_url", local).scopes;
  ASSERT_TRUE(scopes);
  auto mail = scopes->check_open_url("mailto:a@b", std::nullopt);
  ASSERT_FALSE(mail.ok());
  EXPECT_EQ(mail.message(), "Not allowed to open url mailto:a@b");
  EXPECT_TRUE(scopes->check_open_url("https://example.net", std::nullopt).ok());
  EXPECT_FALSE(gate->commandScopeCache().at(7).empty());

  // A scope id without its entry is refused rather than read as an empty scope.
  ResolvedAccess dangling;
  dangling.allowedGrantTable["plugin:opener|open_url"] = {grant};
  dangling.pluginScopeTable = authority().pluginScopeTable();
  auto dangling_gate = make_access_authority(CatalogTable{}, std::move(dangling));
  auto refused = dangling_gate->resolve("plugin:opener|open_url", local)
                     .scopes->check_open_url("https://example.net", std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "error deserializing scope: no scope with the id 7");

  // Grants of this program carry no scope id: the plug-in scope alone decides.
  auto plain = authority().resolve("plugin:opener|open_url", local).scopes;
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->check_open_url("mailto:a@b", std::nullopt).ok());
}

TEST(OpenerScope, ValuesThatDoNotFitAreDeserializingErrors) {
  for (const nlohmann::json& value :
       {nlohmann::json("https://*"), nlohmann::json{{"url", 5}}, nlohmann::json::object(),
        nlohmann::json{{"url", "a"}, {"path", "b"}}, nlohmann::json{{"url", "a"}, {"other", 1}},
        nlohmann::json{{"url", "a***"}}}) {
    auto converted = convert_opener_scope(PluginScope{{value}, {}});
    ASSERT_FALSE(converted.ok()) << value.dump();
    EXPECT_EQ(converted.message().rfind("error deserializing scope: ", 0), 0u)
        << converted.message();
  }
}

// Calls from many threads agree with one another and with a call made alone.
TEST(AccessAuthority, ChecksFromManyThreadsAgree) {
  ResolvedAccess access{
      authority().allowedGrantTable(), {}, {}, authority().pluginScopeTable(), false};
  auto gate = make_access_authority(CatalogTable{}, std::move(access));
  const shell::CallerInfo maker{"https://www.velmora.example", "", true, "main", "x"};
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  std::vector<const OpenerScope*> scopes(8, nullptr);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      auto scope = gate->opener_global_scope();
      scopes[t] = scope.ok() ? scope.value().get() : nullptr;
      for (int i = 0; i < 200; ++i) {
        auto ok = gate->resolve("plugin:webview|webview_size", maker);
        auto no = gate->resolve("plugin:updater|check", maker);
        auto open = gate->resolve("plugin:opener|open_url", maker);
        if (ok.route != shell::GateDecision::Route::facility ||
            no.route != shell::GateDecision::Route::refused || !open.scopes ||
            !open.scopes->check_open_url("https://example.net", std::nullopt).ok())
          ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(failures[t], 0);
    EXPECT_EQ(scopes[t], scopes[0]);
    EXPECT_NE(scopes[t], nullptr);
  }
}

}  // namespace
}  // namespace client::permissions
