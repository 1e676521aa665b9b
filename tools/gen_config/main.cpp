// Reads the application's configuration file and the deployment file, checks them, and
// writes a header of constants from which the application context is built.
//
// usage: gen_config <app.json> <deployment.json> <output header>
//
// Every key of app.json is read by a row below or refused with its place; the window "main" is
// read by the same reader as every window's text form, so each of its fields works here.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/json_rows.h"
#include "shell/config/window_settings.h"
#include "tools/gen_support/input.h"
#include "tools/gen_support/literal.h"

namespace {

using base::json::into;
using base::json::Need;
using base::json::read_bool;
using base::json::Row;
using base::json::Value;
using gen_support::Failure;
using gen_support::need;
using gen_support::read_array_value;
using gen_support::read_object_value;
using gen_support::read_texts;

base::Result<std::string> read_text(const Value& value) { return base::json::read_string(value); }

// The file's sections, each read by its own rows; the sections that hold further records are
// kept as values and read with their own places.
struct AppFile {
  std::string comment;
  std::string productName;
  std::string version;
  std::string identifier;
  Value package;
  Value app;
  Value build;
  Value bundle;
  Value plugins;
};

const Row<AppFile> kAppFileRows[] = {
    {{"comment"}, into<&AppFile::comment, read_text>},
    {{"productName"}, into<&AppFile::productName, read_text>, Need::required},
    {{"version"}, into<&AppFile::version, read_text>, Need::required},
    {{"identifier"}, into<&AppFile::identifier, read_text>, Need::required},
    {{"package"}, into<&AppFile::package, read_object_value>, Need::required},
    {{"app"}, into<&AppFile::app, read_object_value>, Need::required},
    {{"build"}, into<&AppFile::build, read_object_value>, Need::required},
    {{"bundle"}, into<&AppFile::bundle, read_object_value>, Need::required},
    {{"plugins"}, into<&AppFile::plugins, read_object_value>, Need::required},
};

struct Package {
  std::string author;
  std::string description;
  std::string moduleName;
};

const Row<Package> kPackageRows[] = {
    {{"author"}, into<&Package::author, read_text>, Need::required},
    {{"description"}, into<&Package::description, read_text>, Need::required},
    {{"moduleName"}, into<&Package::moduleName, read_text>, Need::required},
};

struct AppSection {
  Value windows;
  bool exposePageApi = false;
  bool lockObjectPrototype = false;
};

const Row<AppSection> kAppSectionRows[] = {
    {{"windows"}, into<&AppSection::windows, read_array_value>, Need::required},
    {{"exposePageApi"}, into<&AppSection::exposePageApi, read_bool>, Need::required},
    {{"lockObjectPrototype"}, into<&AppSection::lockObjectPrototype, read_bool>, Need::required},
};

struct BuildSection {
  std::string assetSourceDir;
};

const Row<BuildSection> kBuildRows[] = {
    {{"assetSourceDir"}, into<&BuildSection::assetSourceDir, read_text>, Need::required},
};

struct BundleSection {
  std::vector<std::string> icon;
};

const Row<BundleSection> kBundleRows[] = {
    {{"icon"}, into<&BundleSection::icon, read_texts>, Need::required},
};

// The facilities' settings; each is handed on whole to the facility's own reader.
struct Plugins {
  Value updater;
};

const Row<Plugins> kPluginRows[] = {
    {{"updater"}, into<&Plugins::updater, read_object_value>, Need::required},
};

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot open " + path};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The window "main": the one window of the list, read as every window's text form is, and
// refused here when the shell could not create it.
Value main_window(const Value& windows, const std::string& file) {
  if (windows.items().size() != 1)
    throw Failure{file + ": app.windows: the window list must hold one window"};
  const Value& main = windows.items()[0];
  const std::string place = "app.windows[0]";
  if (!main.is_object())
    throw Failure{file + ": " + place + ": " + base::json::invalid_type(main, "a map").message};
  std::string_view failed_key;
  auto settings = shell::config::read_window_settings(main.entries(), &failed_key);
  if (!settings) {
    std::string where = failed_key.empty() ? place : gen_support::member_place(place, failed_key);
    throw Failure{file + ": " + where + ": " + settings.message()};
  }
  if (settings->label != "main")
    throw Failure{file + ": " + place + ": the window must be \"main\""};
  if (auto address = shell::config::check_start_address(settings->url); !address)
    throw Failure{file + ": " + place + ".url: " + address.message()};
  return main;
}

std::string generate(const std::string& file, const Value& root,
                     const gen_support::Deployment& deployment, const std::string& deployment_dir) {
  auto app = need(gen_support::read_record_at(root, "", kAppFileRows), file);
  auto package = need(gen_support::read_record_at(app.package, "package", kPackageRows), file);
  auto section = need(gen_support::read_record_at(app.app, "app", kAppSectionRows), file);
  auto build = need(gen_support::read_record_at(app.build, "build", kBuildRows), file);
  auto bundle = need(gen_support::read_record_at(app.bundle, "bundle", kBundleRows), file);
  auto plugins = need(gen_support::read_record_at(app.plugins, "plugins", kPluginRows), file);
  Value window = main_window(section.windows, file);

  std::ostringstream h;
  h << "// Generated by gen_config from client/config/app.json and deployment.json. Do not edit.\n"
    << "#pragma once\n\n#include <array>\n#include <string_view>\n\n"
    << "namespace client::generated {\n\n";
  auto text = [&](const char* name, const std::string& value) {
    h << "inline constexpr std::string_view " << name << " = "
      << gen_support::cpp_string_literal(value) << ";\n";
  };
  auto flag = [&](const char* name, bool value) {
    h << "inline constexpr bool " << name << " = " << (value ? "true" : "false") << ";\n";
  };
  text("kAppName", app.productName);
  text("kAppVersion", app.version);
  text("kAppIdentifier", app.identifier);
  text("kAuthor", package.author);
  text("kPackageDescription", package.description);
  text("kModuleName", package.moduleName);
  h << "\n// The window \"main\", in the text form of window settings.\n";
  text("kMainWindowJson", window.to_json().dump());
  h << "\n// Switches and build.\n";
  flag("kExposePageApi", section.exposePageApi);
  flag("kLockObjectPrototype", section.lockObjectPrototype);
  text("kAssetSourceDir", build.assetSourceDir);
  h << "inline constexpr std::array<std::string_view, " << bundle.icon.size()
    << "> kPackageIconPaths = {";
  for (size_t i = 0; i < bundle.icon.size(); ++i)
    h << (i ? ", " : "") << gen_support::cpp_string_literal(bundle.icon[i]);
  h << "};\n\n// The updater's settings object, as JSON text.\n";
  text("kUpdaterSettingsJson", plugins.updater.to_json().dump());
  h << "\n// The deployment's hosts and origins.\n";
  text("kPortalOrigin", deployment.portalOrigin);
  text("kPortalServiceHost", deployment.portalServiceHost);
  text("kH5LoginHost", deployment.h5LoginHost);
  text("kMakerWwwHost", deployment.makerWwwHost);
  text("kDevOrigin", deployment.devOrigin);
  text("kUpdateEndpoint", deployment.updateEndpoint);
  // A deployment whose update host has a certificate of its own authority names that
  // authority's certificates; they are compiled in, trusted for the updater's connections only.
  std::string extra_ca;
  if (deployment.updaterCaFile) {
    std::string path = *deployment.updaterCaFile;
    if (!path.empty() && path[0] != '/') path = deployment_dir + "/" + path;
    extra_ca = read_text_file(path);
    if (extra_ca.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      throw Failure{"deployment.json: \"updaterCaFile\" holds no PEM certificate"};
  }
  text("kUpdaterExtraCaPem", extra_ca);
  h << "\n}  // namespace client::generated\n";
  return h.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: gen_config <app.json> <deployment.json> <output header>\n";
    return 2;
  }
  try {
    const std::string app_path = argv[1];
    const std::string deployment_path = argv[2];
    auto deployment = need(gen_support::read_deployment(deployment_path));
    auto app = need(gen_support::read_json_file(app_path));
    // Every text but the file's comment may name deployment values.
    for (auto& [key, value] : app.mutable_entries()) {
      if (key != "comment")
        need(gen_support::substitute_all(value, key, deployment.values), app_path);
    }
    auto slash = deployment_path.rfind('/');
    std::string deployment_dir =
        slash == std::string::npos ? "." : deployment_path.substr(0, slash);
    std::string header = generate(app_path, app, deployment, deployment_dir);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << header;
    if (!out) throw Failure{std::string("cannot write ") + argv[3]};
  } catch (const Failure& failure) {
    std::cerr << "gen_config: " << failure.message << "\n";
    return 1;
  }
  return 0;
}
