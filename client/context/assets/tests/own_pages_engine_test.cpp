// The program's own pages from the embedded store, in the real web engine at the program's own
// origin: they load, and the dialog page's buttons show native alerts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/context/assets/asset_bundle.h"
#include "shell/gtk/tests/fixture.h"
#include "tests/support/desktop.h"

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

// How many pixels of the view's visible area are dark, as the engine draws it now.
size_t dark_pixels(Harness& h, const std::string& label) {
  WebKitWebView* view = h.view(label);
  struct Shot {
    cairo_surface_t* surface = nullptr;
    bool done = false;
  } shot;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Shot*>(data);
        s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        s->done = true;
      },
      &shot);
  EXPECT_TRUE(h.wait_until([&] { return shot.done; }));
  if (!shot.surface) return 0;
  // Drawn onto an image of known layout, whatever kind of surface the engine made.
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(shot.surface),
                                 cairo_image_surface_get_height(shot.surface));
  cairo_t* cr = cairo_create(image);
  cairo_set_source_surface(cr, shot.surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  size_t dark = 0;
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* px = data + y * stride + x * 4;
      dark += px[0] < 0x40 && px[1] < 0x40 && px[2] < 0x40;
    }
  cairo_surface_destroy(image);
  cairo_surface_destroy(shot.surface);
  return dark;
}

// A white page that frames the dark dialog page.
const std::string kFramingPage =
    "<body style='margin:0;background:#fff'><iframe src='velmora://localhost/dialog.html' "
    "style='border:0;width:400px;height:300px'></iframe></body>";

TEST(OwnPages, ShowInFramesOnlyInsideOwnPages) {
  auto pages = embedded_pages();
  pages["/holder.html"] = kFramingPage;
  Harness h(pages);
  shell::gtk::testing::PageServer remote({{"/framing.html", kFramingPage}});
  // A page has finished loading once its frames have loaded or been refused.

  // Framed by an own page, the dialog page draws its dark overlay over the whole frame.
  ASSERT_TRUE(h.open("own", "velmora://localhost/holder.html").ok());
  ASSERT_TRUE(h.wait_until([&] { return finished(h, "velmora://localhost/holder.html"); }));
  EXPECT_GT(dark_pixels(h, "own"), 400u * 300 / 2);

  // Framed by a remote page, nothing of it shows.
  ASSERT_TRUE(h.open("remote", remote.url("/framing.html")).ok());
  ASSERT_TRUE(h.wait_until([&] { return finished(h, remote.url("/framing.html")); }));
  EXPECT_EQ(dark_pixels(h, "remote"), 0u);

  // At the top level the page still loads.
  ASSERT_TRUE(h.open("top", "velmora://localhost/dialog.html").ok());
  EXPECT_TRUE(h.wait_until([&] { return finished(h, "velmora://localhost/dialog.html"); }));
  EXPECT_GT(dark_pixels(h, "top"), 400u * 300 / 2);
}

TEST(OwnPages, FallbacksAreLoggedAtDebugLevel) {
  std::vector<std::string> lines;
  const guint handler = g_log_set_handler(
      "velmora", G_LOG_LEVEL_DEBUG,
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
      },
      &lines);
  Harness h(embedded_pages());
  ASSERT_TRUE(h.open("own", "velmora://localhost/dialog").ok());
  EXPECT_TRUE(h.wait_until([&] { return finished(h, "velmora://localhost/dialog"); }));
  EXPECT_EQ(lines, std::vector<std::string>{"Asset `dialog` not found; fallback to dialog.html"});
  g_log_remove_handler("velmora", handler);
}

}  // namespace
