// The round trip of one command, page to native side and back, in the real web engine: a page
// awaits a small "echo" call many times in a row. The page's clock is too coarse for one call,
// so each round trip is the time between two calls' arrivals on the native side: the reply
// of one travels to the page, which sends the next as soon as its promise resolves.
//   channel_bench [calls]   (at least 1,000; on a display of its own: scripts/with-display.sh)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "fixture.h"

int main(int argc, char** argv) {
  using shell::gtk::testing::Harness;
  using test_support::PageServer;
  int calls = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 2000;
  const std::string page = R"(<title>bench</title><script>
const { invoke } = window.__VELMORA__.core;
(async () => {
  const args = { name: 'player', level: 7, tags: ['a', 'b'] };
  for (let i = 0; i < 100; ++i) await invoke('echo', args);  // warm-up
  await invoke('echo', { start: true });
  const start = performance.now();
  for (let i = 0; i < )" + std::to_string(calls) +
                           R"(; ++i) await invoke('echo', args);
  invoke('report', { kind: 'done', total: performance.now() - start });
})();
</script>)";
  PageServer server(test_support::Pages{{"/bench.html", page}});
  Harness harness;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  bool measuring = false;
  harness.on_command = [&](const shell::Invoke& call) {
    if (call.command() != "echo") return;
    if (call.args().contains("start")) measuring = true;
    if (measuring) arrivals.push_back(std::chrono::steady_clock::now());
  };
  if (!harness.open("main", server.url("/bench.html"))) return 1;
  auto report = harness.wait_report("done", std::chrono::seconds(120));
  if (!report) {
    std::fprintf(stderr, "channel_bench: the page did not finish\n");
    return 1;
  }
  std::vector<double> times;
  for (size_t i = 1; i < arrivals.size(); ++i)
    times.push_back(
        std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return times[std::min(times.size() - 1, size_t(q * double(times.size())))];
  };
  double mean = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
  std::printf(
      "channel round trip over %zu calls (ms): median %.3f  p99 %.3f  min %.3f  max %.3f  mean "
      "%.3f\n",
      times.size(), at(0.5), at(0.99), times.front(), times.back(), mean);
  std::printf("the page's own clock: %.1f ms for the %d calls\n", (*report)["total"].get<double>(),
              calls);
  return 0;
}
