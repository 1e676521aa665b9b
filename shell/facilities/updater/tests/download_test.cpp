// Downloading a package from the loopback HTTPS server: callbacks, status errors, broken and
// oversized bodies, and the signature check before anything is handed on.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/facilities/updater/http.h"
#include "shell/facilities/updater/update.h"
#include "test_support.h"
#include "tests/support/hostile_server.h"

namespace {

using namespace updater_test;
using shell::updater::UpdateInfo;

struct Progress {
  std::vector<size_t> pieces;
  std::vector<std::optional<uint64_t>> totals;
  int finished = 0;
  size_t bytes() const {
    size_t sum = 0;
    for (size_t p : pieces) sum += p;
    return sum;
  }
};

UpdateInfo record_for(const std::string& url, const std::string& signature) {
  UpdateInfo info;
  info.version = "1.0.8";
  info.download_url = base::Url::parse(url).value();
  info.signature = signature;
  info.pubkey = fixtures().key.pubkey_base64();
  info.product_name = "varuvider";
  info.transport.extra_ca_pem = fixtures().ca_text;
  return info;
}

// A download into a temporary folder of its own; a failed one must leave that folder empty.
base::Result<std::string> download(const UpdateInfo& info, Progress& progress,
                                   uint64_t max = shell::updater::kMaxPackageBytes) {
  TempDir temp;
  shell::updater::DownloadOptions options;
  options.max_bytes = max;
  options.temp_dir = temp.path();
  auto package = download_now(
      info,
      [&](size_t length, std::optional<uint64_t> total) {
        progress.pieces.push_back(length);
        progress.totals.push_back(total);
      },
      [&] { ++progress.finished; }, std::move(options));
  if (!package) {
    EXPECT_TRUE(fs::is_empty(temp.path())) << info.download_url.href() << " left files behind";
    return package.error();
  }
  // The file is private to the user, in a folder of the attempt's own.
  EXPECT_EQ(fs::status(package->folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(package->path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(package->folder().parent_path(), temp.path());
  EXPECT_EQ(package->folder().filename().string().rfind("varuvider-1.0.8-updater-", 0), 0u);
  return read_file(package->path());
}

class UpdateDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // A package of a few MiB arrives in many pieces.
    package_.resize(3 << 20);
    for (size_t i = 0; i < package_.size(); ++i)
      package_[i] = static_cast<char>('M' + (i * 7919) % 251);
    package_[0] = 'M';
    package_[1] = 'Z';
    file_ = fixtures().dir.path() / "package.bin";
    write_file(file_, package_);
    signature_ = fixtures().key.sign(file_);
  }
  std::string package_;
  fs::path file_;
  std::string signature_;
};

TEST_F(UpdateDownload, VerifiedBytesAndCallbacks) {
  auto& server = *fixtures().server;
  server.set_routes(
      {{"/p", {{"body_file", file_.string()}}},
       {"/p-no-length", {{"body_file", file_.string()}, {"content_length", "none"}}}});
  for (const char* path : {"/p", "/p-no-length"}) {
    Progress progress;
    auto bytes = download(record_for(server.url(path), signature_), progress);
    ASSERT_TRUE(bytes.ok()) << path << ": " << bytes.message();
    EXPECT_EQ(*bytes, package_) << path;
    EXPECT_GT(progress.pieces.size(), 1u) << path;
    EXPECT_EQ(progress.bytes(), package_.size()) << path;
    EXPECT_EQ(progress.finished, 1) << path;
    std::optional<uint64_t> total;
    if (std::string(path) == "/p") total = package_.size();
    for (const auto& t : progress.totals) EXPECT_EQ(t, total) << path;
  }
  auto requests = server.requests();
  const auto& request = requests.back();
  EXPECT_EQ(request["headers"]["Accept"], "application/octet-stream");
  EXPECT_EQ(request["headers"]["User-Agent"], std::string(shell::updater::kUserAgent));
}

TEST_F(UpdateDownload, Failures) {
  auto& server = *fixtures().server;
  fs::path other = fixtures().dir.path() / "other.bin";
  write_file(other, package_.substr(0, package_.size() - 1) + "!");
  server.set_routes({
      {"/404", {{"status", 404}, {"body", "missing"}}},
      {"/599", {{"status", 599}, {"body", "odd"}}},
      {"/cut", {{"body_file", file_.string()}, {"truncate_at", 100000}}},
      {"/changed", {{"body_file", other.string()}}},
      {"/to-file", {{"status", 301}, {"headers", {{"Location", "file:///etc/hostname"}}}}},
      {"/p", {{"body_file", file_.string()}}},
      {"/p-no-length", {{"body_file", file_.string()}, {"content_length", "none"}}},
  });
  const std::string refused = "https://127.0.0.1:" + std::to_string(closed_port()) + "/p";
  struct Case {
    std::string url;
    uint64_t max;
    const char* message_start;
    bool pieces_seen;
    int finished;
    std::string signature = "";  // the package's own when empty
  };
  // The package signed as an older version than the record offers.
  fs::path old_package = fixtures().dir.path() / "old-package.bin";
  write_file(old_package, package_);
  const std::string old_signature =
      fixtures().key.sign(old_package, false, "varuvider 1.0.5 package");
  const uint64_t any = shell::updater::kMaxPackageBytes;
  const Case cases[] = {
      {server.url("/404"), any, "Download request failed with status: 404 Not Found", false, 0},
      {server.url("/599"), any, "Download request failed with status: 599 <unknown status code>",
       false, 0},
      {refused, any, "error sending request for url", false, 0},
      {server.url("/cut"), any, "error sending request for url", true, 0},
      {server.url("/changed"), any, "the signature does not match", true, 1},
      {server.url("/to-file"), any, "error sending request for url", false, 0},
      // Announced too large: refused before the body; too large as it arrives: ended there.
      {server.url("/p"), 1 << 20, "the reply from", false, 0},
      {server.url("/p-no-length"), 1 << 20, "the reply from", true, 0},
      {server.url("/p"), any, "the package's signature names version 1.0.5", true, 1,
       old_signature},
  };
  for (const auto& c : cases) {
    Progress progress;
    auto bytes = download(record_for(c.url, c.signature.empty() ? signature_ : c.signature),
                          progress, c.max);
    ASSERT_FALSE(bytes.ok()) << c.url;
    EXPECT_EQ(bytes.message().rfind(c.message_start, 0), 0u) << c.url << ": " << bytes.message();
    EXPECT_EQ(!progress.pieces.empty(), c.pieces_seen) << c.url;
    EXPECT_EQ(progress.finished, c.finished) << c.url;
  }
}

TEST_F(UpdateDownload, ContentLengthThatIsNoNumber) {
  auto& server = *fixtures().server;
  struct Case {
    const char* header;
    const char* error;  // the end of the error, or "" when the package arrives whole
  };
  const Case cases[] = {
      // A length given twice with one value is one length.
      {"3145728, 3145728", ""},
      // No framing can be told from these: the reply is discarded rather than guessed at.
      {"-1",
       "the reply's Content-Length `-1` is not one number, so where its body ends cannot be "
       "told"},
      {"abc",
       "the reply's Content-Length `abc` is not one number, so where its body ends "
       "cannot be told"},
      {"30 4",
       "the reply's Content-Length `30 4` is not one number, so where its body ends "
       "cannot be told"},
  };
  nlohmann::json routes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    routes["/p/" + std::to_string(i)] = {{"body_file", file_.string()},
                                         {"content_length", cases[i].header}};
  }
  server.set_routes(routes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Progress progress;
    std::string url = server.url("/p/" + std::to_string(i));
    auto bytes = download(record_for(url, signature_), progress);
    if (*c.error == '\0') {
      ASSERT_TRUE(bytes.ok()) << c.header << ": " << bytes.message();
      EXPECT_EQ(*bytes, package_) << c.header;
      for (const auto& total : progress.totals) EXPECT_EQ(total, std::nullopt) << c.header;
    } else {
      ASSERT_FALSE(bytes.ok()) << c.header;
      EXPECT_EQ(bytes.message(), "error sending request for url (" + url + "): " + c.error);
      EXPECT_EQ(progress.finished, 0) << c.header;
    }
  }
}

TEST_F(UpdateDownload, AnUnusableKeyFailsTheVerification) {
  auto& server = *fixtures().server;
  server.set_routes({{"/p", {{"body_file", file_.string()}}}});
  for (const char* key : {"not base64!", "aGVsbG8K"}) {
    auto info = record_for(server.url("/p"), signature_);
    info.pubkey = key;
    Progress progress;
    auto bytes = download(info, progress);
    ASSERT_FALSE(bytes.ok()) << key;
    EXPECT_EQ(bytes.message().rfind("the public key", 0), 0u) << key << ": " << bytes.message();
    EXPECT_EQ(progress.finished, 1) << key;
  }
}

TEST_F(UpdateDownload, EmptyNoContentReplyIsAnEmptyPackage) {
  auto& server = *fixtures().server;
  server.set_routes({{"/204", {{"status", 204}, {"content_length", "none"}}}});
  Progress progress;
  auto bytes = download(record_for(server.url("/204"), fixtures().key.sign_bytes("")), progress);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  EXPECT_TRUE(bytes->empty());
  EXPECT_EQ(progress.finished, 1);
}

// A large package goes to its file as it arrives and is verified from there: the process's
// peak memory grows by a small part of its size.
TEST(UpdateDownloadToDisk, MemoryStaysFlatForALargePackage) {
  TempDir temp;
  fs::path file = temp.path() / "large.bin";
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    block[0] = 'M';
    block[1] = 'Z';
    for (int i = 0; i < 256; ++i) {
      block[2] = static_cast<char>(i);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  test_support::HostileServer server;
  UpdateInfo info =
      record_for(server.url("/file?path=" + file.string()), fixtures().key.sign(file));
  info.transport.extra_ca_pem = test_support::HostileServer::authority_pem();
  // The peak so far is forgotten, so that what follows is the download's alone.
  std::ofstream("/proc/self/clear_refs") << "5";
  [[maybe_unused]] long before = process_status_kib("VmHWM");
  shell::updater::DownloadOptions options;
  options.temp_dir = temp.path();
  auto package = download_now(info, nullptr, nullptr, std::move(options));
  ASSERT_TRUE(package.ok()) << package.message();
  EXPECT_EQ(fs::file_size(package->path()), fs::file_size(file));
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer keeps freed memory in quarantine, so the peak tells nothing there.
  EXPECT_LT(process_status_kib("VmHWM") - before, 32 << 10) << "KiB at the start: " << before;
#endif
}

TEST(ContentLength, StrictReading) {
  using shell::updater::parse_content_length;
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"0", 0},
      {"1234", 1234},
      {"+42", 42},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"\xc3\xa9", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parse_content_length(text), expected) << text;
}

}  // namespace
