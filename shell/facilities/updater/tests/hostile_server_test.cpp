// The update check against a hostile server on loopback that offers HTTP/2 beside HTTP/1.1:
// floods, bombs, silence and bad framing end each check within its bounds, the server only
// ever hears HTTP/1.1, and failed checks give back their descriptors and memory.
#include "tests/support/hostile_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "shell/facilities/updater/update.h"
#include "test_support.h"
#include "tests/support/wait.h"

namespace {

using namespace updater_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

test_support::HostileServer& hostile() {
  static test_support::HostileServer server;
  return server;
}

// An updater for one case of the hostile server, with bounds short enough for a test.
shell::updater::Updater hostile_updater(const std::string& path,
                                        std::chrono::milliseconds stall = 2s,
                                        std::chrono::milliseconds deadline = 3s) {
  auto updater = test_updater({hostile().url(path)});
  updater.transport.extra_ca_pem = test_support::HostileServer::authority_pem();
  updater.transport.stall_timeout = stall;
  updater.transport.manifest_deadline = deadline;
  return updater;
}

std::string outcome_of(const shell::updater::Updater& updater) {
  auto result = check_now(updater);
  if (!result) return "error: " + result.message();
  return *result ? "update " + (*result)->version : "none";
}

size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(HostileServer, EveryCaseEndsTheCheckWithinItsBounds) {
  // A case that the server ends gets bounds that no sound run reaches, so that a loaded
  // machine's TLS set-up cannot turn its outcome into a time-out; the two cases that are
  // time-outs by design get bounds that the set-up still fits in, and the server must have
  // read the request before the bound ends the check.
  static constexpr std::chrono::milliseconds kUnreached = 60s;
  struct Case {
    const char* path;
    const char* outcome_part;  // a part of the check's outcome
    std::chrono::milliseconds stall = kUnreached;
    std::chrono::milliseconds deadline = kUnreached;
  };
  const Case cases[] = {
      // Offered in both protocols: the client takes HTTP/1.1.
      {"/silent", "made no progress for 10 s", 10s},
      {"/early-hints", "more than 16 informational replies"},
      // Only HTTP/2 would play these; over HTTP/1.1 the server hangs up.
      {"/hpack-bomb", "the connection ended before a reply came"},
      {"/headers-no-end", "the connection ended before a reply came"},
      {"/ping-flood", "the connection ended before a reply came"},
      {"/settings-flood", "the connection ended before a reply came"},
      {"/continuation-flood", "the connection ended before a reply came"},
      {"/push-promise", "the connection ended before a reply came"},
      {"/bad-framing", "the connection ended before a reply came"},
      // HTTP/1.1 heads and framing out of bounds or ambiguous.
      {"/long-header", "the reply's head is larger than 65536 bytes"},
      {"/many-headers", "the reply has more than 100 headers"},
      {"/two-lengths", "two different lengths, 5 and 10 bytes"},
      {"/chunked-cut", "the connection ended before the body's last chunk"},
      {"/garbage", "does not begin with an HTTP/1.1 status line"},
      // A body that keeps coming (a byte every 0.2 s, 15 s in all), but too slowly for the
      // whole to arrive in time.
      {"/trickle", "the transfer took longer than 12 s in all", 10s, 12s},
      // The framing done right.
      {"/chunked", "update 1.0.8"},
  };
  [[maybe_unused]] long memory_before = process_status_kib("VmRSS");
  for (const auto& c : cases) {
    auto started = Clock::now();
    std::string got = outcome_of(hostile_updater(c.path, c.stall, c.deadline));
    auto took = Clock::now() - started;
    EXPECT_NE(got.find(c.outcome_part), std::string::npos) << c.path << "\n got: " << got;
    // Within the bounds: no case runs past its deadline by more than the end of the transfer.
    EXPECT_LT(took, c.deadline + 10s) << c.path;
    // The server logs a connection before it answers; its line may reach the test later.
    EXPECT_TRUE(test_support::eventually([&] {
      return hostile().connections("http/1.1", c.path) == 1;
    })) << c.path
        << "\n"
        << hostile().log();
    EXPECT_EQ(hostile().connections("h2", c.path), 0) << c.path << "\n" << hostile().log();
  }
#ifndef __SANITIZE_ADDRESS__
  // Nothing was gathered beyond the bounds: a few MiB at most for all the cases.
  EXPECT_LT(process_status_kib("VmRSS") - memory_before, 32 << 10);
#endif
}

TEST(HostileServer, FailedChecksLeaveDescriptorsAndMemoryFlat) {
  const char* paths[] = {"/silent", "/garbage", "/chunked-cut", "/early-hints", "/ping-flood"};
  auto run = [&](int checks) {
    for (int i = 0; i < checks; ++i) {
      std::string got = outcome_of(hostile_updater(paths[i % std::size(paths)], 200ms));
      ASSERT_EQ(got.rfind("error: ", 0), 0u) << got;
    }
  };
  // The first checks load what every later one shares: certificates, TLS, the resolver.
  run(5);
  size_t descriptors = open_descriptors();
  [[maybe_unused]] long memory = process_status_kib("VmRSS");
  run(60);
  // A failed exchange closes its socket as it ends; what its cancelled operations still hold
  // goes once their callbacks have run.
  EXPECT_TRUE(test_support::loop_until([&] { return open_descriptors() <= descriptors; }, 30s))
      << open_descriptors() << " descriptors, " << descriptors << " before";
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer keeps freed memory in quarantine, so resident memory tells nothing there.
  EXPECT_LT(process_status_kib("VmRSS") - memory, 8 << 10) << "KiB before: " << memory;
#endif
}

}  // namespace
