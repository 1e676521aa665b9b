// The default window icon holds the program's 32x32 icon, decoded byte for byte.
#include "client/context/default_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <vector>

TEST(DefaultIcon, IsTheDecodedIconOfTheProgram) {
  shell::RgbaIcon icon = client::default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.pixels.size(), 4096u);
  EXPECT_EQ(icon.owned, nullptr);

  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(ICON_PNG, &error);
  ASSERT_NE(image, nullptr) << error->message;
  ASSERT_EQ(gdk_pixbuf_get_n_channels(image), 4);
  std::vector<unsigned char> decoded;
  const guchar* data = gdk_pixbuf_read_pixels(image);
  for (int y = 0; y < 32; ++y) {
    const guchar* row = data + y * gdk_pixbuf_get_rowstride(image);
    decoded.insert(decoded.end(), row, row + 32 * 4);
  }
  g_object_unref(image);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), icon.pixels.begin()));

  // A copy of the static icon refers to the same bytes.
  shell::RgbaIcon copy = icon;
  EXPECT_EQ(copy.pixels.data(), icon.pixels.data());
}
