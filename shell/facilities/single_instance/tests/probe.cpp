// A tiny program that starts like the shell does: a second start hands over and exits 0,
// the first reports every hand-over on standard output until its standard input closes.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "shell/facilities/single_instance/single_instance.h"

namespace si = shell::single_instance;

namespace {

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

// The probe's stand-in for a UI thread: functions posted from anywhere run on main().
class UiQueue {
 public:
  void post(std::function<void()> f) {
    std::lock_guard<std::mutex> g(m_);
    q_.push_back(std::move(f));
    cv_.notify_one();
  }
  void run() {
    for (;;) {
      std::unique_lock<std::mutex> l(m_);
      cv_.wait(l, [&] { return !q_.empty(); });
      auto f = std::move(q_.front());
      q_.pop_front();
      l.unlock();
      if (!f) return;  // the quit marker
      f();
    }
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
};

}  // namespace

// Usage: single_instance_probe IDENTIFIER [ARG...]; the runtime folder comes from the
// environment. Output: "secondary", or "primary listening" and then one line per second
// start: "start <token in hex> <cwd in hex> <each argument in hex>", each '-' when empty.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IDENTIFIER [ARG...]\n", argv[0]);
    return 2;
  }
  UiQueue ui;
  auto acquired = si::acquire(
      argv[1], si::current_process_handover(),
      [](const si::Handover& h) {
        std::string line = "start " + hex(h.activation_token) + " " + hex(h.cwd);
        for (const auto& a : h.args) line += " " + hex(a);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      },
      [&ui](std::function<void()> f) { ui.post(std::move(f)); });
  if (!acquired.ok()) {
    std::printf("error %s\n", acquired.message().c_str());
    return 101;
  }
  if (acquired->role == si::Role::secondary) {
    std::printf("secondary\n");
    return 0;
  }
  std::printf("primary %s\n", acquired->instance->listening() ? "listening" : "unlistened");
  std::fflush(stdout);
  std::thread stdin_watch([&ui] {
    char buf[256];
    while (::read(0, buf, sizeof(buf)) > 0) {
    }
    ui.post(nullptr);
  });
  ui.run();
  stdin_watch.join();
  acquired->instance->stop();
  return 0;
}
