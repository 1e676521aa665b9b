// The program's own pages seen from a remote portal page: a frame of one shows nothing, and
// the shell's lines about how it served the request reach the debug log.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break its declarations.
// clang-format off
#include <gtest/gtest.h>

#include <gdk/gdkx.h>

#include "tests/support/desktop.h"
#include "tests/support/wait.h"
// clang-format on

namespace {

using namespace std::chrono_literals;
using test_support::kPatience;
using test_support::Process;

// How many pixels of the window are dark, as the X server holds them now.
size_t dark_pixels(const std::string& window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, std::stoul(window));
  if (!foreign) return 0;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(foreign, 0, 0, gdk_window_get_width(foreign),
                                               gdk_window_get_height(foreign));
  g_object_unref(foreign);
  if (!shot) return 0;
  size_t dark = 0;
  const int channels = gdk_pixbuf_get_n_channels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      dark += p[0] < 0x40 && p[1] < 0x40 && p[2] < 0x40;
    }
  g_object_unref(shot);
  return dark;
}

TEST(OwnPagesFromThePortal, AFramedOwnPageShowsNothingAndItsFallbackIsLoggedAtDebugLevel) {
  ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
  test_support::TempDir dir;
  Process portal({"python3", std::string(PROJECT_SOURCE_DIR) + "/demo/portal/server.py", "8001",
                  std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/framing"});
  ASSERT_TRUE(portal.wait_for_output("portal on", kPatience));
  auto env = test_support::program_env(dir);
  env["G_MESSAGES_DEBUG"] = "velmora";
  Process client({VELMORA_BINARY}, env);
  const std::string main = test_support::wait_for_window("^Velmoravoru$");
  ASSERT_FALSE(main.empty()) << client.output();
  ASSERT_TRUE(portal.wait_for_output("GET /framing-done", kPatience)) << client.output();
  // The request reached the shell, which served it by its fallback and said so.
  EXPECT_TRUE(
      client.wait_for_output("Asset `dialog` not found; fallback to dialog.html", kPatience))
      << client.output();
  // The page is white; the dark dialog page, had it shown in the frame, would stay drawn.
  EXPECT_TRUE(test_support::eventually([&] { return dark_pixels(main) == 0; }))
      << dark_pixels(main) << " dark pixels";
}

}  // namespace
