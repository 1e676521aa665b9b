// Installing a verified package: kinds, work folders and names, ZIP extraction and its
// refusals, installer arguments as text, and the hand-over with its failed start.
#include "shell/facilities/updater/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "test_support.h"
#include "tests/support/wait.h"

namespace {

using namespace updater_test;
using namespace shell::updater;
using shell::ProcessCommand;

struct ZipEntry {
  ZipEntry(std::string name, std::string content, mode_t type = AE_IFREG, std::string link = "")
      : name(std::move(name)), content(std::move(content)), type(type), link(std::move(link)) {}
  std::string name;
  std::string content;
  mode_t type;
  std::string link;  // for AE_IFLNK
  mode_t mode = 0644;
};

la_ssize_t append_to(archive*, void* out, const void* data, size_t size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(out);
  bytes->insert(bytes->end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + size);
  return static_cast<la_ssize_t>(size);
}

std::vector<uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> bytes;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_bytes_per_block(a, 0);
  archive_write_open(a, &bytes, nullptr, append_to, nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : e.mode);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    archive_entry_set_size(entry,
                           e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return bytes;
}

UpdateInfo record(InstallMode mode = InstallMode::passive, std::vector<std::string> startup = {}) {
  UpdateInfo info;
  info.version = "1.0.8";
  info.product_name = "varuvider";
  info.install_mode = mode;
  info.startup_args = std::move(startup);
  return info;
}

std::vector<fs::path> listing(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Hooks that record what the installation asked for instead of starting and exiting.
struct Recorder {
  std::vector<std::string> calls;
  ProcessCommand command;
  bool fail_start = false;
  InstallHooks hooks() {
    InstallHooks h;
    h.start_installer = [this](const ProcessCommand& c) -> base::Result<void> {
      calls.push_back("start");
      command = c;
      if (fail_start)
        return base::Error{"cannot start " + c.program + ": No such file or directory"};
      return base::ok();
    };
    h.clean_up_before_exit = [this] { calls.push_back("clean up"); };
    h.exit_process = [this](int code) { calls.push_back("exit " + std::to_string(code)); };
    return h;
  }
};

TEST(UpdatePackage, KindsByFirstBytes) {
  const std::pair<std::string, std::optional<PackageKind>> cases[] = {
      {std::string("PK\x03\x04rest", 8), PackageKind::zip},
      {std::string("PK\x05\x06", 4), PackageKind::zip},
      {std::string("PK\x07\x08", 4), PackageKind::zip},
      {std::string("PK00PK\x03\x04", 8), PackageKind::zip},
      {"MZ", PackageKind::executable},
      {"MZ\x90\x00", PackageKind::executable},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), PackageKind::msi},
      {std::string("PK\x03", 3), std::nullopt},
      {"PK00PK", std::nullopt},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), std::nullopt},
      {"M", std::nullopt},
      {"", std::nullopt},
      {"#!/bin/sh\n", std::nullopt},
      {"\x7f"
       "ELF",
       std::nullopt},
  };
  for (const auto& [bytes, expected] : cases) {
    auto kind = package_kind(bytes_of(bytes));
    if (expected) {
      ASSERT_TRUE(kind.ok()) << bytes;
      EXPECT_EQ(*kind, *expected) << bytes;
    } else {
      ASSERT_FALSE(kind.ok()) << bytes;
      EXPECT_EQ(kind.message(), "invalid updater binary format");
    }
  }
}

TEST(UpdatePackage, ParameterTexts) {
  const std::vector<std::string> none;
  const std::vector<std::string> extra{"/D=C:\\x", "--flag"};
  const std::string path =
      "C:\\Temp\\varuvider-1.0.8-updater-abcdef\\varuvider-1.0.8-installer.msi";
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {join_parameters(executable_installer_args(InstallMode::passive, none, none, true)),
       "/P /R /UPDATE /ARGS"},
      {join_parameters(executable_installer_args(InstallMode::quiet, none, none, true)),
       "/S /R /UPDATE /ARGS"},
      {join_parameters(executable_installer_args(InstallMode::basicUi, none, none, true)),
       "/UPDATE /ARGS"},
      {join_parameters(
           executable_installer_args(InstallMode::passive, {"C:\\a b\\", "plain"}, extra, true)),
       R"(/P /R /UPDATE /ARGS "C:\a b\\" plain /D=C:\x --flag)"},
      {join_parameters(msi_installer_args(path, InstallMode::passive, none, none, true)),
       R"(/i "C:\Temp\varuvider-1.0.8-updater-abcdef\varuvider-1.0.8-installer.msi" /passive /promptrestart )"
       R"(AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {join_parameters(msi_installer_args("p.msi", InstallMode::quiet, none, none, true)),
       R"(/i "p.msi" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {join_parameters(
           msi_installer_args("p.msi", InstallMode::basicUi, {"", "a b", "--k=v w"}, extra, true)),
       R"(/i "p.msi" /qb+ /promptrestart /D=C:\x --flag AUTOLAUNCHAPP=True LAUNCHAPPARGS=""""" ""a b"" --k=""v w""")"},
      // Windows command-line quoting of single arguments.
      {quote_windows_argument(""), R"("")"},
      {quote_windows_argument("plain"), "plain"},
      {quote_windows_argument("/x"), R"("/x")"},
      {quote_windows_argument("tab\there"), "\"tab\there\""},
      {quote_windows_argument(R"(say "hi")"), R"("say \"hi\"")"},
      {quote_windows_argument(R"(a\"b)"), R"(a\\\"b)"},
      {quote_windows_argument(R"(a\\b\)"), R"(a\\b\)"},
      {quote_windows_argument(R"(C:\a b\\)"), R"("C:\a b\\\\")"},
      // Escapes of the launch arguments of a Windows Installer package.
      {escape_msi_launch_argument(""), R"("""")"},
      {escape_msi_launch_argument("plain"), "plain"},
      {escape_msi_launch_argument("a b"), R"(""a b"")"},
      {escape_msi_launch_argument(R"(say "hi")"), R"(""say """"hi"""""")"},
      {escape_msi_launch_argument("--k=v w"), R"(--k=""v w"")"},
      {escape_msi_launch_argument("k=v w"), R"(""k=v w"")"},
      {escape_msi_launch_argument("-a=b=c d"), R"(-a=""b=c d"")"},
      {windows_msiexec_program(std::nullopt), "msiexec.exe"},
      {windows_msiexec_program("C:\\Windows"), R"(C:\Windows\System32\msiexec.exe)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(UpdateInstall, ExecutableIsWrittenStartedAndTheProgramExits) {
  TempDir temp;
  Recorder recorder;
  const std::string package = "MZ installer";
  auto installed = install_update(record(InstallMode::passive, {"--from", "a b"}),
                                  package_of(package, temp.path()), recorder.hooks());
  ASSERT_TRUE(installed.ok()) << installed.message();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "clean up", "exit 0"}));

  auto folders = listing(temp.path());
  ASSERT_EQ(folders.size(), 2u);  // the work folder and its installer
  std::string folder = folders[0].string();
  EXPECT_EQ(folder.rfind("varuvider-1.0.8-updater-", 0), 0u);
  EXPECT_EQ(folder.size(), std::string("varuvider-1.0.8-updater-").size() + 6);
  EXPECT_EQ(folders[1], fs::path(folder) / "varuvider-1.0.8-installer.exe");
  EXPECT_EQ(fs::status(temp.path() / folder).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::path installer = temp.path() / folders[1];
  EXPECT_EQ(read_file(installer), package);
  EXPECT_EQ(recorder.command.program, installer.string());
  // Started from an argument array: the start-up arguments need no quoting.
  EXPECT_EQ(recorder.command.args,
            (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--from", "a b"}));
}

TEST(UpdateInstall, WindowsInstallerPackageGoesToMsiexec) {
  TempDir temp;
  Recorder recorder;
  std::string package("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package", 16);
  ASSERT_TRUE(install_update(record(), package_of(package, temp.path()), recorder.hooks()).ok());
  ASSERT_EQ(recorder.command.program, "msiexec");
  ASSERT_EQ(recorder.command.args.size(), 6u);
  EXPECT_EQ(fs::path(recorder.command.args[1]).filename(), "varuvider-1.0.8-installer.msi");
  EXPECT_EQ(read_file(recorder.command.args[1]), package);
  recorder.command.args[1] = "PATH";
  EXPECT_EQ(recorder.command.args,
            (std::vector<std::string>{"/i", "PATH", "/passive", "/promptrestart",
                                      "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}));
}

TEST(UpdateInstall, UnrecognisedPackageLeavesNothing) {
  TempDir temp;
  Recorder recorder;
  auto installed =
      install_update(record(), package_of("#!/bin/sh\n", temp.path()), recorder.hooks());
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.message(), "invalid updater binary format");
  EXPECT_TRUE(listing(temp.path()).empty());
  EXPECT_TRUE(recorder.calls.empty());
}

TEST(UpdateInstall, FailedStartKeepsTheProgramRunning) {
  TempDir temp;
  Recorder recorder;
  recorder.fail_start = true;
  auto installed = install_update(record(), package_of("MZ", temp.path()), recorder.hooks());
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"start"});
  // The attempt's work folder went with it.
  EXPECT_TRUE(listing(temp.path()).empty());

  // Without a way to start programs nothing starts, and the attempt fails the same way (the
  // shell's real start of a file that is no program is an engine test).
  TempDir other;
  bool exited = false;
  InstallHooks hooks;
  hooks.clean_up_before_exit = [&] { exited = true; };
  hooks.exit_process = [&](int) { exited = true; };
  auto real = install_update(record(), package_of("MZ not a program here", other.path()), hooks);
  ASSERT_FALSE(real.ok());
  EXPECT_NE(real.message().find("cannot start"), std::string::npos) << real.message();
  EXPECT_FALSE(exited);
  EXPECT_TRUE(listing(other.path()).empty());
}

TEST(UpdateInstall, ZipArchives) {
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    const char* chosen;                // the installer's path in the folder, or the error's start
    std::vector<std::string> on_disk;  // after an error, nothing
  };
  const Case cases[] = {
      {"top-level installer",
       {{"setup.exe", "MZ"}, {"data/readme.txt", "x"}},
       "setup.exe",
       {"data", "data/readme.txt", "setup.exe"}},
      {"msi at the top",
       {{"sub/", "", AE_IFDIR}, {"pkg.msi", "msi"}},
       "pkg.msi",
       {"pkg.msi", "sub"}},
      {"byte order of names",
       {{"b.exe", "1"}, {"B.msi", "2"}, {"a.exe", "3"}},
       "B.msi",
       {"B.msi", "a.exe", "b.exe"}},
      {"upper-case extensions do not count",
       {{"SETUP.EXE", "1"}, {"x.MSI", "2"}, {"y.exe", "3"}},
       "y.exe",
       {"SETUP.EXE", "x.MSI", "y.exe"}},
      {"installer only in a subfolder",
       {{"bin/setup.exe", "MZ"}},
       "error: binary for the current target not found in the archive",
       {}},
      {"no installer",
       {{"readme.txt", "x"}},
       "error: binary for the current target not found in the archive",
       {}},
      {"a link named .exe is not chosen",
       {{"setup.exe", "", AE_IFLNK, "data.bin"}, {"data.bin", "MZ"}},
       "error: binary for the current target not found in the archive",
       {}},
      // Entries that would land outside the folder are refused before anything is written.
      {"parent step",
       {{"ok.exe", "1"}, {"../evil.exe", "2"}},
       "error: archive entry `../evil.exe`",
       {}},
      {"parent step inside",
       {{"ok.exe", "1"}, {"a/../../evil.exe", "2"}},
       "error: archive entry `a/../../evil.exe`",
       {}},
      {"absolute path", {{"/tmp/evil.exe", "2"}}, "error: archive entry `/tmp/evil.exe`", {}},
      {"link out",
       {{"out", "", AE_IFLNK, "/etc"}, {"out/evil.exe", "2"}},
       "error: archive entry `out`",
       {}},
      {"link up", {{"d/up", "", AE_IFLNK, "../.."}}, "error: archive entry `d/up`", {}},
      // Links are judged by where they lead through the archive's other links, in any order.
      {"chained links",
       {{"q", "", AE_IFLNK, "."}, {"p", "", AE_IFLNK, "q/.."}, {"setup.exe", "MZ"}},
       "error: archive entry `p` links outside the work folder",
       {}},
      {"chained links, the later one first",
       {{"p", "", AE_IFLNK, "q/.."}, {"q", "", AE_IFLNK, "."}, {"setup.exe", "MZ"}},
       "error: archive entry `p` links outside the work folder",
       {}},
      {"links in a circle",
       {{"x", "", AE_IFLNK, "y"}, {"y", "", AE_IFLNK, "x"}, {"setup.exe", "MZ"}},
       "error: archive entry `x` links outside the work folder",
       {}},
      {"chained links that stay inside",
       {{"d/", "", AE_IFDIR},
        {"q", "", AE_IFLNK, "d"},
        {"p", "", AE_IFLNK, "q/.."},
        {"setup.exe", "MZ"}},
       "setup.exe",
       {"d", "p", "q", "setup.exe"}},
      // A small package that would expand past a hundred times its size writes nothing.
      {"expands past the bound",
       {{"setup.exe", "MZ" + std::string(10 << 20, '\0')}},
       "error: the archive expands to more than",
       {}},
  };
  for (const auto& c : cases) {
    TempDir temp;
    Recorder recorder;
    auto zip = make_zip(c.entries);
    auto installed = install_update(record(), package_of(zip, temp.path()), recorder.hooks());
    auto top = listing(temp.path());
    std::string expected = c.chosen;
    if (expected.rfind("error: ", 0) == 0) {
      ASSERT_FALSE(installed.ok()) << c.name;
      EXPECT_EQ(installed.message().rfind(expected.substr(7), 0), 0u)
          << c.name << ": " << installed.message();
      EXPECT_TRUE(recorder.calls.empty()) << c.name;
      // A failed installation removes its work folder with all that was extracted.
      EXPECT_TRUE(top.empty()) << c.name;
      continue;
    }
    ASSERT_FALSE(top.empty()) << c.name;  // the installer's work folder stays
    fs::path folder = temp.path() / top.front();
    {
      ASSERT_TRUE(installed.ok()) << c.name << ": " << installed.message();
      const auto& command = recorder.command;
      EXPECT_EQ(command.program == "msiexec" ? command.args.at(1) : command.program,
                (folder / expected).string())
          << c.name;
    }
    // The archive itself is not among them.
    std::vector<std::string> on_disk;
    for (const auto& p : listing(folder)) on_disk.push_back(p.string());
    EXPECT_EQ(on_disk, c.on_disk) << c.name;
  }
}

TEST(UpdateInstall, ExtractionBounds) {
  const auto package = make_zip({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
  struct Case {
    const char* name;
    ExtractionLimits limits;
    const char* error;  // the start of the error, or "" for success
  };
  const Case cases[] = {
      {"within the bounds", {1200, 2}, ""},
      {"more bytes than allowed", {1199, 2}, "the archive expands to more than 1199 bytes"},
      {"more entries than allowed", {1200, 1}, "the archive holds more than 1 entries"},
  };
  for (const auto& c : cases) {
    TempDir temp;
    auto extracted = extract_zip(package, temp.path(), c.limits);
    if (*c.error == '\0') {
      EXPECT_TRUE(extracted.ok()) << c.name << ": " << extracted.message();
    } else {
      ASSERT_FALSE(extracted.ok()) << c.name;
      EXPECT_EQ(extracted.message().rfind(c.error, 0), 0u) << c.name << ": " << extracted.message();
      EXPECT_TRUE(listing(temp.path()).empty()) << c.name;
    }
  }
  // The bounds that a package's size sets: a hundred times the size, 4 GiB at most.
  EXPECT_EQ(ExtractionLimits::for_package(1 << 20).max_bytes, 100u << 20);
  EXPECT_EQ(ExtractionLimits::for_package(1ull << 30).max_bytes, 4ull << 30);
}

TEST(UpdateInstall, RealStartOfAnArchivedInstaller) {
  // The test installer records its arguments beside itself, then renames the record into
  // place so that a reader never sees half of it.
  const std::string script =
      "#!/bin/sh\n"
      "dir=$(dirname \"$0\")\n"
      "printf '%s\\n' \"$@\" > \"$dir/args.tmp\"\n"
      "mv \"$dir/args.tmp\" \"$dir/args.txt\"\n";
  TempDir temp;
  std::vector<std::string> calls;
  InstallHooks hooks;
  InstallerStarter starter;
  hooks.start_installer = std::ref(starter);
  hooks.clean_up_before_exit = [&] { calls.push_back("clean up"); };
  hooks.exit_process = [&](int code) { calls.push_back("exit " + std::to_string(code)); };
  auto zip = make_zip({{"varuvider-setup.exe", script}});
  auto installed =
      install_update(record(InstallMode::passive, {"a b"}), package_of(zip, temp.path()), hooks);
  ASSERT_TRUE(installed.ok()) << installed.message();
  EXPECT_EQ(calls, (std::vector<std::string>{"clean up", "exit 0"}));
  fs::path record_file = temp.path() / listing(temp.path()).front() / "args.txt";
  // The installer runs on by itself and writes its arguments beside itself.
  EXPECT_TRUE(test_support::eventually([&] {
    return read_file(record_file) == "/P\n/R\n/UPDATE\n/ARGS\na b\n";
  })) << read_file(record_file);
}

}  // namespace
