// The channel's calls in the real web engine: a page awaits a small "echo" call many times in
// a row (or sends calls at a fixed rate without waiting), through the page API, the bridge,
// the runtime's glue, the gate and the router. bench/channel_floor.cpp is the same page and
// measuring over a bare script-message handler; bench/channel.sh runs the two side by side.
//   channel_bench [--calls N] [--rate CALLS_PER_SECOND] [--seconds S]   (on a display)
// Under callgrind (--instr-atstart=no) only the measured calls are counted.
#include "channel_measure.h"
#include "shell/gtk/tests/fixture.h"

int main(int argc, char** argv) {
  using shell::gtk::testing::Harness;
  using test_support::PageServer;
  bench::ChannelOptions options = bench::read_channel_options(argc, argv);
  PageServer server(test_support::Pages{
      {"/bench.html", bench::channel_page(options, "window.__VELMORA__.core.invoke")}});
  Harness harness;
  // A gate that admits, as the program's admits "echo", without keeping every caller.
  harness.gate().record = false;
  bench::ChannelRun run;
  harness.on_command = [&](const shell::Invoke& call) {
    if (call.command() != "echo") return;
    const auto& args = call.args();
    if (args.contains("done"))
      run.arrived(args.dump());
    else
      run.arrived(args.contains("start") ? "\"start\"" : "");
  };
  if (!harness.open("main", server.url("/bench.html"))) return 1;
  return run.finish() ? 0 : 1;
}
