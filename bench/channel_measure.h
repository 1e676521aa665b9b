// What the channel benchmark and its floor share: the page that makes the calls, and the
// measuring of them on the native side (wall time, the web process's CPU time, and under
// callgrind the instructions of this process, counted only while the measured calls run).
#pragma once

#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <valgrind/callgrind.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace bench {

struct ChannelOptions {
  int calls = 2000;  // awaited one after another
  int rate = 0;      // calls a second, sent without waiting; 0: awaited calls
  int seconds = 5;   // how long calls are sent at `rate`
};

inline ChannelOptions read_channel_options(int argc, char** argv) {
  ChannelOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--calls") == 0) options.calls = std::max(100, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--rate") == 0) options.rate = std::max(0, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--seconds") == 0)
      options.seconds = std::max(1, std::atoi(argv[i + 1]));
  }
  return options;
}

// The page: a warm-up, a call that starts the measuring, the measured calls, and a call that
// ends it with the page's own counts. `invoke` names the page's function of (command, args)
// that returns a promise.
inline std::string channel_page(const ChannelOptions& o, const std::string& invoke) {
  return "<title>bench</title><script>\n'use strict';\nconst invoke = (c, a) => " + invoke +
         "(c, a);\nconst args = { name: 'player', level: 7, tags: ['a', 'b'] };\n"
         "(async () => {\n"
         "  for (let i = 0; i < 100; ++i) await invoke('echo', args);\n"
         "  await invoke('echo', { start: true });\n"
         "  const start = performance.now();\n"
         "  let sent = 0, answered = 0;\n"
         "  if (" +
         std::to_string(o.rate) +
         " === 0) {\n"
         "    for (let i = 0; i < " +
         std::to_string(o.calls) +
         "; ++i) { ++sent; await invoke('echo', args); ++answered; }\n"
         "  } else {\n"
         "    const perTick = " +
         std::to_string(o.rate) + " / 100, ticks = " + std::to_string(o.seconds * 100) +
         ";\n"
         "    await new Promise((done) => { let tick = 0; const timer = setInterval(() => {\n"
         "      for (let i = 0; i < perTick; ++i) { ++sent; invoke('echo', args).then(() => "
         "++answered); }\n"
         "      if (++tick === ticks) { clearInterval(timer); done(); } }, 10); });\n"
         "    await new Promise((done) => setTimeout(done, 2000));\n"
         "  }\n"
         "  await invoke('echo', { done: true, sent, answered, total: performance.now() - start "
         "});\n"
         "})();\n</script>";
}

// The parent of a process, or 0 when it is gone.
inline long parent_of(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  long parent = 0;
  if (close != std::string::npos) std::sscanf(line.c_str() + close + 2, "%*c %ld", &parent);
  return parent;
}

// The CPU time (user and system, in milliseconds) of this process's web processes.
inline double web_process_cpu_ms() {
  double total = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    if (line.substr(open + 1, close - open - 1).find("WebKitWebProces") != 0) continue;
    // Fields after the name: state, ppid, ... utime is the 12th, stime the 13th of them.
    char state = 0;
    long ppid = 0;
    unsigned long utime = 0, stime = 0;
    std::sscanf(line.c_str() + close + 2, "%c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                &state, &ppid, &utime, &stime);
    // The web process is a child of this one, or further down under the sandbox's helpers.
    bool ours = false;
    for (int depth = 0; depth < 5 && ppid > 1 && !ours; ++depth) {
      ours = ppid == getpid();
      ppid = parent_of(ppid);
    }
    if (ours) total += double(utime + stime) * 1000.0 / double(ticks);
  }
  closedir(proc);
  return total;
}

// The native side's part: each measured call's arrival, and the report at the end.
class ChannelRun {
 public:
  void start(WebKitWebView*, const ChannelOptions& options) { options_ = options; }

  // A call's arguments as JSON text arrived.
  void arrived(std::string_view args) {
    if (args.find("\"start\"") != std::string_view::npos) {
      measuring_ = true;
      web_cpu_ = web_process_cpu_ms();
      began_ = std::chrono::steady_clock::now();
      CALLGRIND_START_INSTRUMENTATION;
      return;
    }
    if (!measuring_) return;
    if (args.find("\"done\"") == std::string_view::npos) {
      ++calls_;
      return;
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    measuring_ = false;
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began_)
            .count();
    const double web = web_process_cpu_ms() - web_cpu_;
    auto counts = nlohmann::json::parse(args, nullptr, false);
    const int sent = counts.is_object() ? counts.value("sent", 0) : 0;
    const int answered = counts.is_object() ? counts.value("answered", 0) : 0;
    std::printf(
        "calls %d sent %d answered %d wall_ms %.1f us_per_call %.2f web_cpu_us_per_call %.2f\n",
        calls_, sent, answered, wall, wall * 1000.0 / std::max(1, calls_),
        web * 1000.0 / std::max(1, calls_));
    std::fflush(stdout);
    ok_ = true;
    gtk_main_quit();
  }

  // Runs the loop until the page's last call, or two minutes (ten under callgrind).
  bool finish() {
    const guint bound = RUNNING_ON_VALGRIND ? 600 : 120;
    g_timeout_add_seconds(
        bound,
        [](gpointer) -> gboolean {
          std::fprintf(stderr, "the page did not finish\n");
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_main();
    return ok_;
  }

 private:
  ChannelOptions options_;
  bool measuring_ = false;
  bool ok_ = false;
  int calls_ = 0;
  double web_cpu_ = 0;
  std::chrono::steady_clock::time_point began_;
};

}  // namespace bench
