// Build step: the files that install the program on a freedesktop desktop, made from its
// configuration: the desktop entry, the AppStream metadata and the icon in the hicolor theme
// at each size that the configuration's package icons name.
//
//   gen_desktop_files <icons folder> <command> <output folder>
//
// Under the output folder it writes applications/<id>.desktop, metainfo/<id>.metainfo.xml and
// icons/hicolor/<size>/apps/<id>.png, ready to be installed under <prefix>/share. A package
// icon that the icons folder holds as a PNG of its own is taken as it is; the other sizes are
// drawn from the folder's icon.svg.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "base/markup.h"
#include "generated/app_config_data.h"

namespace fs = std::filesystem;
namespace gen = client::generated;

namespace {

struct Failure {
  std::string message;
};

// The window class that the program gives its windows, by which the desktop matches them
// to this entry.
std::string window_class() { return std::string(gen::kAppIdentifier); }

// A value of a desktop entry: one line, with the format's escapes.
std::string entry_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw Failure{"cannot write " + path.string()};
}

std::string desktop_entry(const std::string& command) {
  // The program keeps one instance: a second start only brings the running one forward and
  // ends without a window of its own, so the entry passes no files or addresses. It asks for
  // start-up feedback all the same: the launcher's token (XDG_ACTIVATION_TOKEN on Wayland,
  // DESKTOP_STARTUP_ID on X11) is what lets the running instance bring its window forward,
  // and that instance ends the feedback when it uses the token.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         entry_value(gen::kAppName) + "\nComment=" + entry_value(gen::kPackageDescription) +
         "\nExec=" + command + "\nIcon=" + entry_value(gen::kAppIdentifier) +
         "\nTerminal=false\nCategories=Game;\nStartupNotify=true\nStartupWMClass=" +
         entry_value(window_class()) + "\nX-GNOME-SingleWindow=true\n";
}

std::string metainfo(const std::string& command) {
  const std::string id = base::markup_escaped(gen::kAppIdentifier);
  const std::string name = base::markup_escaped(gen::kAppName);
  const std::string summary = base::markup_escaped(gen::kPackageDescription);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<component type=\"desktop-application\">\n"
         "  <id>" +
         id +
         "</id>\n"
         "  <metadata_license>FSFAP</metadata_license>\n"
         "  <name>" +
         name + "</name>\n  <summary>" + summary +
         "</summary>\n"
         "  <description>\n"
         "    <p>" +
         name + " 是 " + summary +
         " 的桌面客户端。</p>\n"
         "  </description>\n"
         "  <developer_name>" +
         base::markup_escaped(gen::kAuthor) +
         "</developer_name>\n"
         "  <launchable type=\"desktop-id\">" +
         id +
         ".desktop</launchable>\n"
         "  <provides>\n"
         "    <binary>" +
         base::markup_escaped(command) +
         "</binary>\n"
         "  </provides>\n"
         "</component>\n";
}

// The hicolor folder and the pixel size of a package icon path ("icons/128x128@2x.png"),
// or nothing for the formats of other systems (.icns, .ico).
struct ThemeIcon {
  std::string file;    // the name in the icons folder
  std::string folder;  // "128x128@2"
  int pixels = 0;
};

std::optional<ThemeIcon> theme_icon(std::string_view path) {
  static const std::regex png(R"(icons/(([0-9]+)x([0-9]+)(@([0-9])x)?\.png))");
  static const std::regex other(R"(icons/[^/]+\.(icns|ico))");
  std::cmatch m;
  const std::string text(path);
  if (std::regex_match(text.c_str(), m, other)) return std::nullopt;
  if (!std::regex_match(text.c_str(), m, png) || m[2] != m[3])
    throw Failure{"a package icon path that names no square PNG size: " + text};
  ThemeIcon icon;
  icon.file = m[1];
  int size = std::stoi(m[2]);
  int scale = m[5].matched ? std::stoi(m[5]) : 1;
  if (size < 8 || size > 1024 || scale < 1) throw Failure{"an icon size out of range: " + text};
  icon.folder = std::to_string(size) + "x" + std::to_string(size);
  if (scale > 1) icon.folder += "@" + std::to_string(scale);
  icon.pixels = size * scale;
  return icon;
}

GdkPixbuf* load(const fs::path& path, int pixels, bool draw) {
  GError* error = nullptr;
  GdkPixbuf* image = draw ? gdk_pixbuf_new_from_file_at_size(path.c_str(), pixels, pixels, &error)
                          : gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!image) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw Failure{"cannot read " + path.string() + ": " + why};
  }
  if (gdk_pixbuf_get_width(image) != pixels || gdk_pixbuf_get_height(image) != pixels) {
    g_object_unref(image);
    throw Failure{path.string() + " is not " + std::to_string(pixels) + " pixels square"};
  }
  return image;
}

void write_icon(const fs::path& icons, const ThemeIcon& icon, const fs::path& out) {
  fs::create_directories(out.parent_path());
  const fs::path own = icons / icon.file;
  if (fs::exists(own)) {
    // A size drawn by hand is installed byte for byte, once it is known to be the size named.
    g_object_unref(load(own, icon.pixels, false));
    fs::copy_file(own, out, fs::copy_options::overwrite_existing);
    return;
  }
  GdkPixbuf* image = load(icons / "icon.svg", icon.pixels, true);
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(image, out.c_str(), "png", &error, nullptr);
  g_object_unref(image);
  if (!saved) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw Failure{"cannot write " + out.string() + ": " + why};
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: gen_desktop_files <icons folder> <command> <output folder>\n";
    return 2;
  }
  try {
    const fs::path icons = argv[1];
    const std::string command = argv[2];
    const fs::path out = argv[3];
    const std::string id(gen::kAppIdentifier);
    if (command.empty() || command.find_first_of(" \t\n\"'\\$`%") != std::string::npos)
      throw Failure{"the command must be a plain program name: " + command};
    write_file(out / "applications" / (id + ".desktop"), desktop_entry(command));
    write_file(out / "metainfo" / (id + ".metainfo.xml"), metainfo(command));
    // Sizes that an earlier configuration named must not be installed with the new ones.
    fs::remove_all(out / "icons");
    int written = 0;
    for (std::string_view path : gen::kPackageIconPaths) {
      auto icon = theme_icon(path);
      if (!icon) continue;
      write_icon(icons, *icon, out / "icons/hicolor" / icon->folder / "apps" / (id + ".png"));
      ++written;
    }
    if (written == 0) throw Failure{"the package icons name no PNG for the icon theme"};
  } catch (const Failure& failure) {
    std::cerr << "gen_desktop_files: " << failure.message << "\n";
    return 1;
  } catch (const fs::filesystem_error& e) {
    std::cerr << "gen_desktop_files: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
