// The program's own pages from the embedded store, in the real web engine at the program's own
// origin: they load, and the dialog page's buttons show native alerts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "assets/asset_bundle.h"
#include "fixture.h"
#include "test_support/desktop.h"

namespace {

using shell::gtk::testing::Harness;

std::map<std::string, std::string> embedded_pages() {
  std::map<std::string, std::string> pages;
  auto bundle = client::embedded_asset_bundle();
  for (const auto& asset : bundle.asset_store_iter()) {
    auto bytes = bundle.asset_store_get(asset.path);
    if (bytes) pages[std::string(asset.path)] = std::string(bytes->begin(), bytes->end());
  }
  return pages;
}

// Looks for the alert (the id of the window titled with the product name, or "") at most five
// times a second and answers whether `holds` of what it saw: the main loop runs between the
// looks, and a look that starts a process on every turn of the loop would starve it.
std::function<bool()> every_fifth_second(std::function<bool(const std::string&)> holds) {
  auto last = std::make_shared<std::chrono::steady_clock::time_point>();
  return [=] {
    auto now = std::chrono::steady_clock::now();
    if (now - *last < std::chrono::milliseconds(200)) return false;
    *last = now;
    return holds(test_support::window_named("^velmora-test$"));
  };
}

bool finished(const Harness& h, const std::string& url) {
  for (const auto& load : h.loads)
    if (load.url == url && load.phase == shell::PageLoadPhase::finished) return true;
  return false;
}

TEST(OwnPages, LoadAtTheOwnOriginAndTheDialogPageShowsNativeAlerts) {
  Harness h(embedded_pages());
  ASSERT_TRUE(h.open("own", "velmora://localhost/index.html").ok());
  ASSERT_TRUE(h.wait_until([&] { return finished(h, "velmora://localhost/index.html"); }));
  ASSERT_TRUE(h.open("dialog", "velmora://localhost/dialog.html").ok());
  ASSERT_TRUE(h.wait_until([&] { return finished(h, "velmora://localhost/dialog.html"); }));

  // The alert is a native dialog titled with the product name.
  ASSERT_TRUE(test_support::window_named("^velmora-test$").empty());
  ASSERT_TRUE(h.runtime().run_script("dialog", "document.getElementById('yesBtn').click();").ok());
  std::string alert;
  ASSERT_TRUE(h.wait_until([&] {
    auto calls = h.gate().calls();
    return !calls.empty() && calls.back().first == "plugin:dialog|message";
  }));
  ASSERT_TRUE(h.wait_until(every_fifth_second([&](const std::string& out) {
    alert = out;
    return !out.empty();
  })));
  test_support::run_output({"xdotool", "windowactivate", "--sync", alert, "key", "Return"});
  EXPECT_TRUE(h.wait_until(every_fifth_second([](const std::string& out) { return out.empty(); })));
}

}  // namespace
