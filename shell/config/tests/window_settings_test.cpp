// Window settings: defaults, each name's member, the text form's conversions and errors, and the
// start addresses.
#include "shell/config/window_settings.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace shell::config;

WindowSettings read_ok(const std::string& text) {
  auto s = read_window_settings(text);
  EXPECT_TRUE(s.ok()) << text << ": " << (s.ok() ? "" : s.message());
  return s.ok() ? s.value() : WindowSettings{};
}

TEST(WindowSettingsText, EmptyObjectGivesTheDefaults) {
  WindowSettings s = read_ok("{}");
  EXPECT_EQ(s.label, "main");
  ASSERT_TRUE(std::holds_alternative<AppPage>(s.url));
  EXPECT_EQ(std::get<AppPage>(s.url).path, "index.html");
  EXPECT_EQ(s.title, kDefaultWindowTitle);
  EXPECT_EQ(s.width, 800.0);
  EXPECT_EQ(s.height, 600.0);
  EXPECT_FALSE(s.center);
  EXPECT_FALSE(s.theme.has_value());
  EXPECT_EQ(s.titleBarStyle, TitleBarStyle::standard);
  EXPECT_FALSE(s.has_position());
  // Booleans that default to true.
  for (bool b : {s.create, s.dragDropEnabled, s.resizable, s.maximizable, s.minimizable, s.closable,
                 s.focus, s.focusable, s.visible, s.decorations, s.shadow, s.allowLinkPreview})
    EXPECT_TRUE(b);
  for (bool b : {s.fullscreen, s.transparent, s.maximized, s.alwaysOnBottom, s.alwaysOnTop,
                 s.visibleOnAllWorkspaces, s.contentProtected, s.skipTaskbar, s.hiddenTitle,
                 s.acceptFirstMouse, s.incognito, s.zoomHotkeysEnabled, s.browserExtensionsEnabled,
                 s.useHttpsScheme, s.javascriptDisabled, s.disableInputAccessoryView})
    EXPECT_FALSE(b);
  EXPECT_FALSE(s.devtools || s.userAgent || s.proxyUrl || s.backgroundColor || s.windowEffects ||
               s.parent);
}

TEST(WindowSettingsText, ConversionsOfTheTextForm) {
  struct Case {
    const char* text;
    std::function<bool(const WindowSettings&)> check;
  };
  const Case cases[] = {
      {R"({"theme":"DaRk"})", [](auto& s) { return s.theme == Theme::dark; }},
      {R"({"theme":"DAR\u212A"})", [](auto& s) { return s.theme == Theme::dark; }},  // Kelvin sign
      {R"({"theme":"light"})", [](auto& s) { return s.theme == Theme::light; }},
      {R"({"theme":""})", [](auto& s) { return s.theme == Theme::light; }},
      {R"({"theme":"darker"})", [](auto& s) { return s.theme == Theme::light; }},
      {R"({"theme":null})", [](auto& s) { return !s.theme; }},
      {R"({"titleBarStyle":"OVERLAY"})",
       [](auto& s) { return s.titleBarStyle == TitleBarStyle::overlay; }},
      {R"({"title-bar-style":"Transparent"})",
       [](auto& s) { return s.titleBarStyle == TitleBarStyle::transparent; }},
      {R"({"titleBarStyle":""})",
       [](auto& s) { return s.titleBarStyle == TitleBarStyle::standard; }},
      {R"({"width":1250,"height":820.5})",
       [](auto& s) { return s.width == 1250.0 && s.height == 820.5; }},
      {R"({"x":10})", [](auto& s) { return s.x == 10.0 && !s.has_position(); }},
      {R"({"x":10,"y":-20.5})", [](auto& s) { return s.has_position(); }},
      {R"({"user-agent":"UA","min-width":100,"maxHeight":null})",
       [](auto& s) { return s.userAgent == "UA" && s.minWidth == 100.0 && !s.maxHeight; }},
      {R"({"disable_input_accessory_view":true})",
       [](auto& s) { return s.disableInputAccessoryView; }},
      {R"({"url":"https://a.example/x"})",
       [](auto& s) { return std::holds_alternative<ExternalAddress>(s.url); }},
      {R"({"url":"http://a.example"})",
       [](auto& s) { return std::holds_alternative<ExternalAddress>(s.url); }},
      {R"({"url":"mailto:a@b.example"})",
       [](auto& s) { return std::holds_alternative<OtherSchemeAddress>(s.url); }},
      {R"({"url":"pages/dialog.html"})",
       [](auto& s) { return std::get<AppPage>(s.url).path == "pages/dialog.html"; }},
      {R"({"preventOverflow":true})", [](auto& s) { return std::get<bool>(*s.preventOverflow); }},
      {R"({"prevent-overflow":{"width":10,"height":4294967295}})",
       [](auto& s) { return std::get<OverflowMargin>(*s.preventOverflow).height == 4294967295u; }},
      {R"({"trafficLightPosition":{"x":1.5,"y":2}})",
       [](auto& s) { return s.trafficLightPosition->y == 2.0; }},
      {R"({"backgroundColor":"#fA0"})",
       [](auto& s) {
         return *s.backgroundColor == Color{255, 170, 0, 255};
       }},
      {R"({"backgroundColor":"#102030"})",
       [](auto& s) {
         return *s.backgroundColor == Color{16, 32, 48, 255};
       }},
      {R"({"backgroundColor":"#10203040"})",
       [](auto& s) {
         return *s.backgroundColor == Color{16, 32, 48, 64};
       }},
      {R"({"backgroundColor":[1,2,3]})",
       [](auto& s) {
         return *s.backgroundColor == Color{1, 2, 3, 255};
       }},
      {R"({"backgroundColor":[1,2,3,4]})",
       [](auto& s) {
         return *s.backgroundColor == Color{1, 2, 3, 4};
       }},
      {R"({"backgroundColor":{"red":1,"green":2,"blue":3}})",
       [](auto& s) {
         return *s.backgroundColor == Color{1, 2, 3, 255};
       }},
      {R"({"backgroundThrottling":"suspend"})",
       [](auto& s) { return s.backgroundThrottling == ThrottlingPolicy::suspend; }},
      {R"({"proxyUrl":"socks5://127.0.0.1:1080"})",
       [](auto& s) { return s.proxyUrl->port() == 1080; }},
      {R"({"windowEffects":{"effects":["mica"],"radius":4}})",
       [](auto& s) { return (*s.windowEffects)["radius"] == 4; }},
      {R"({"devtools":false,"create":false,"parent":"main"})",
       [](auto& s) { return s.devtools == false && !s.create && s.parent == "main"; }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.check(read_ok(c.text))) << c.text;
}

TEST(WindowSettingsText, ErrorsOfTheTextForm) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"user-agent":"a","userAgent":"b"})", "duplicate field `userAgent`"},
      {R"({"disable_input_accessory_view":true,"disable-input-accessory-view":false})",
       "duplicate field `disableInputAccessoryView`"},
      {R"({"width":1,"width":2})", "duplicate field `width`"},
      {R"({"width":"1250"})", R"(invalid type: string "1250", expected a number)"},
      {R"({"center":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"titleBarStyle":null})", "invalid type: null, expected a string"},
      {R"({"label":null})", "invalid type: null, expected a string"},
      {R"({"theme":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"url":5})", "data did not match any variant of untagged enum WindowAddress"},
      {R"({"url":null})", "data did not match any variant of untagged enum WindowAddress"},
      {R"({"backgroundColor":"#ffff"})",
       "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or "
       "#ffffffff"},
      {R"({"backgroundColor":""})",
       "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or "
       "#ffffffff"},
      {R"({"backgroundColor":"#ggg"})", "Invalid hex color `#ggg`: `g` is not a hexadecimal digit"},
      {R"({"backgroundColor":[1,2,256]})",
       "invalid value: integer `256`, expected an unsigned 8-bit integer"},
      {R"({"backgroundThrottling":"off"})",
       "unknown variant `off`, expected one of `disabled`, `suspend`, `throttle`"},
      {R"({"preventOverflow":{"width":1}})", "missing field `height`"},
      {R"({"preventOverflow":{"width":-1,"height":1}})",
       "invalid value: integer `-1`, expected an unsigned 32-bit integer"},
      {R"({"proxyUrl":"not a url"})", "invalid address `not a url`: relative URL without a base"},
      {"[]", "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    auto s = read_window_settings(c.text);
    ASSERT_FALSE(s.ok()) << c.text;
    EXPECT_EQ(s.message(), c.message) << c.text;
  }
  EXPECT_FALSE(read_window_settings(R"({"label":"a",})").ok());
}

// One probe per field, in key order: a value that differs from the default, and a test of
// whether the field's member differs between two records. The pairing is written here again,
// apart from the reader's rows, so that a key read into the wrong member shows.
struct Probe {
  std::string_view key;
  std::string value;
  bool (*same)(const WindowSettings&, const WindowSettings&);
};

template <auto Member>
bool same(const WindowSettings& a, const WindowSettings& b) {
  return a.*Member == b.*Member;
}

// A boolean's probe sets the opposite of its default.
template <auto Member>
Probe flag(std::string_view key) {
  return {key, WindowSettings{}.*Member ? "false" : "true", same<Member>};
}

template <auto Member>
Probe set(std::string_view key, std::string value) {
  return {key, std::move(value), same<Member>};
}

TEST(WindowSettingsText, EachNameSetsExactlyItsMember) {
  using W = WindowSettings;
  const Probe probes[] = {
      set<&W::label>("label", R"("other")"),
      flag<&W::create>("create"),
      set<&W::url>("url", R"("https://a.example/")"),
      set<&W::userAgent>("userAgent", R"("UA")"),
      flag<&W::dragDropEnabled>("dragDropEnabled"),
      flag<&W::center>("center"),
      set<&W::x>("x", "1"),
      set<&W::y>("y", "2"),
      set<&W::width>("width", "3"),
      set<&W::height>("height", "4"),
      set<&W::minWidth>("minWidth", "5"),
      set<&W::minHeight>("minHeight", "6"),
      set<&W::maxWidth>("maxWidth", "7"),
      set<&W::maxHeight>("maxHeight", "8"),
      set<&W::preventOverflow>("preventOverflow", "true"),
      flag<&W::resizable>("resizable"),
      flag<&W::maximizable>("maximizable"),
      flag<&W::minimizable>("minimizable"),
      flag<&W::closable>("closable"),
      set<&W::title>("title", R"("T")"),
      flag<&W::fullscreen>("fullscreen"),
      flag<&W::focus>("focus"),
      flag<&W::focusable>("focusable"),
      flag<&W::transparent>("transparent"),
      flag<&W::maximized>("maximized"),
      flag<&W::visible>("visible"),
      flag<&W::decorations>("decorations"),
      flag<&W::alwaysOnBottom>("alwaysOnBottom"),
      flag<&W::alwaysOnTop>("alwaysOnTop"),
      flag<&W::visibleOnAllWorkspaces>("visibleOnAllWorkspaces"),
      flag<&W::contentProtected>("contentProtected"),
      flag<&W::skipTaskbar>("skipTaskbar"),
      set<&W::windowClassname>("windowClassname", R"("C")"),
      set<&W::theme>("theme", R"("dark")"),
      set<&W::titleBarStyle>("titleBarStyle", R"("overlay")"),
      set<&W::trafficLightPosition>("trafficLightPosition", R"({"x":1,"y":2})"),
      flag<&W::hiddenTitle>("hiddenTitle"),
      flag<&W::acceptFirstMouse>("acceptFirstMouse"),
      set<&W::tabbingIdentifier>("tabbingIdentifier", R"("tab")"),
      set<&W::additionalBrowserArgs>("additionalBrowserArgs", R"("--a")"),
      flag<&W::shadow>("shadow"),
      set<&W::windowEffects>("windowEffects", R"({"radius":1})"),
      flag<&W::incognito>("incognito"),
      set<&W::parent>("parent", R"("main")"),
      set<&W::proxyUrl>("proxyUrl", R"("http://127.0.0.1:1/")"),
      flag<&W::zoomHotkeysEnabled>("zoomHotkeysEnabled"),
      flag<&W::browserExtensionsEnabled>("browserExtensionsEnabled"),
      flag<&W::useHttpsScheme>("useHttpsScheme"),
      set<&W::devtools>("devtools", "true"),
      set<&W::backgroundColor>("backgroundColor", R"("#000")"),
      set<&W::backgroundThrottling>("backgroundThrottling", R"("throttle")"),
      flag<&W::javascriptDisabled>("javascriptDisabled"),
      flag<&W::allowLinkPreview>("allowLinkPreview"),
      flag<&W::disableInputAccessoryView>("disableInputAccessoryView"),
  };
  auto fields = window_settings_fields();
  ASSERT_EQ(fields.size(), std::size(probes));
  const WindowSettings defaults;
  for (size_t i = 0; i < fields.size(); ++i) {
    ASSERT_EQ(fields[i].key, probes[i].key) << "field " << i;
    std::vector<std::string_view> names = {fields[i].key};
    names.insert(names.end(), fields[i].aliases.begin(), fields[i].aliases.end());
    for (auto name : names) {
      std::string text = "{\"" + std::string(name) + "\":" + probes[i].value + "}";
      WindowSettings read = read_ok(text);
      for (const Probe& other : probes) {
        bool changed = !other.same(read, defaults);
        EXPECT_EQ(changed, &other == &probes[i]) << text << " and the member of " << other.key;
      }
    }
  }
}

TEST(WindowSettingsText, UnknownNameListsEveryKeyAndAlias) {
  auto s = read_window_settings(R"({"label":"a","Label":"b"})");
  ASSERT_FALSE(s.ok());
  const std::string& m = s.message();
  EXPECT_EQ(m.rfind("unknown field `Label`, expected one of `label`, `create`, `url`, `userAgent`, "
                    "`user-agent`, ",
                    0),
            0u)
      << m;
  EXPECT_NE(m.find("`disable-input-accessory-view`, `disable_input_accessory_view`"),
            std::string::npos);
  // The list holds the 54 keys and 29 aliases: 84 quoted names with the unknown one.
  EXPECT_EQ(std::count(m.begin(), m.end(), '`'), 2 * 84);
  size_t names = 0;
  for (const auto& f : window_settings_fields()) names += 1 + f.aliases.size();
  EXPECT_EQ(names, 83u);
}

TEST(WindowSettings, StartAddresses) {
  auto origin = base::Url::parse("app://localhost/").value();
  auto open = [&](const char* text) {
    return window_start_address(classify_window_address(text), origin);
  };
  EXPECT_EQ(open("index.html")->href(), "app://localhost/");
  EXPECT_EQ(open("/dialog.html")->href(), "app://localhost/dialog.html");
  EXPECT_EQ(open("sub/page.html")->href(), "app://localhost/sub/page.html");
  EXPECT_EQ(open("https://a.example/p?q")->href(), "https://a.example/p?q");
  EXPECT_EQ(open("mailto:a@b.example")->href(), "mailto:a@b.example");
  auto data = open("data:text/html,hi");
  ASSERT_FALSE(data.ok());
  EXPECT_NE(data.message().find("not supported"), std::string::npos);
}

}  // namespace
