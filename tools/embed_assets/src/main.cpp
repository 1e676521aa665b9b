// embed_assets: turns the program's web folder into the source of its embedded asset store.
// Usage: embed_assets <web-folder> <output.cpp> <file>...  (the files lie in the web folder)
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "bundle_source.h"

namespace fs = std::filesystem;

namespace {

base::Result<embed_assets::WebFile> read_web_file(const fs::path& folder, const fs::path& file) {
  const fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
  if (relative.empty() || *relative.begin() == ".." || relative.is_absolute()) {
    return base::Error{file.string() + " does not lie in " + folder.string()};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return base::Error{"cannot read " + file.string()};
  embed_assets::WebFile web_file;
  web_file.path = relative.generic_string();
  web_file.path.insert(web_file.path.begin(), '/');
  web_file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return base::Error{"cannot read " + file.string()};
  return web_file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: embed_assets <web-folder> <output.cpp> <file>...\n";
    return 2;
  }
  if (sodium_init() < 0) {
    std::cerr << "embed_assets: libsodium cannot start\n";
    return 1;
  }
  const fs::path folder = fs::absolute(argv[1]);
  const fs::path output = argv[2];
  std::vector<embed_assets::WebFile> files;
  for (int i = 3; i < argc; ++i) {
    auto file = read_web_file(folder, fs::absolute(argv[i]));
    if (!file) {
      std::cerr << "embed_assets: " << file.message() << '\n';
      return 1;
    }
    files.push_back(std::move(file.value()));
  }
  auto source = embed_assets::bundle_source(files);
  if (!source) {
    std::cerr << "embed_assets: " << source.message() << '\n';
    return 1;
  }
  // Written beside the target and renamed, so that a stopped build leaves no half file.
  const fs::path temporary = output.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << source.value();
    if (!out.flush()) {
      std::cerr << "embed_assets: cannot write " << temporary << '\n';
      return 1;
    }
  }
  std::error_code error;
  fs::rename(temporary, output, error);
  if (error) {
    std::cerr << "embed_assets: cannot write " << output << ": " << error.message() << '\n';
    return 1;
  }
  return 0;
}
