// A headless application as the program's handlers see it: the package information of this
// configuration, a 32 x 32 window icon, and the window "main".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/headless/headless_runtime.h"

namespace client::testing {

inline const std::vector<uint8_t>& icon_pixels() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(32 * 32 * 4);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 7);
    return p;
  }();
  return pixels;
}

inline shell::ApplicationContext make_context(std::string_view version = "1.0.7") {
  shell::ApplicationContext context;
  context.package_identity.product_name = "varuvider";
  context.package_identity.package_version = base::SemVer::parse(version).value();
  context.package_identity.package_description = "qirvo游戏";
  shell::RgbaIcon icon;
  icon.pixels = icon_pixels();
  icon.width = 32;
  icon.height = 32;
  context.default_window_icon = icon;
  return context;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = shell::headless::HeadlessRuntime::create(make_context());
    app = std::make_unique<shell::AppHandle>(runtime->handle());
    runtime->add_window("main");
  }
  std::vector<std::string> log() const { return runtime->log(); }

  std::shared_ptr<shell::headless::HeadlessRuntime> runtime;
  std::unique_ptr<shell::AppHandle> app;
};

}  // namespace client::testing
