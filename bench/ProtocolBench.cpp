// What a transaction costs the computer, against the virtual devices.
//
// Without USB pacing the virtual device answers at once, so the time is the software cost of our
// stack (frame building, locks, the HID layer, the emulator's own work); it is reported as a
// percentage of the 1 ms USB frame in which a real device answers ("pct_of_usb_frame", goal below
// 2 per transaction). With pacing every report takes one 1 ms frame, as on the wire; the time is
// reported against the frame-count minimum ("x_of_frame_minimum", goal within 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "protocol/CommandChannel.h"
#include "sim/VirtualBus.h"

namespace skarvel {
namespace {

using sim::Attachment;

struct Bench {
  explicit Bench(bool paced) {
    bus.Plug(Attachment::KeyboardWired);
    bus.SetUsbPacing(paced);
    for (const std::string& path : bus.PathsOf(Attachment::KeyboardWired)) {
      if (path.find("&col04") != std::string::npos) {
        channel.wiredInterface().Open(path, {.forRead = true, .forWrite = true});
      }
    }
    channel.SetConnectionMode(1);
    channel.setOpened(true);
  }
  sim::VirtualBus bus;
  CommandChannel channel{bus};
};

// Reports: one request and one reply per chunk.
constexpr double kKeyTableChunks = (512 + 55) / 56;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `operation` in the benchmark loop and sets the counter of the mode: unpaced, the thread's
// CPU time per transaction as a percentage of a 1 ms frame; paced, the wall time per operation
// against one frame per report.
template <typename Operation>
void Measure(benchmark::State& state, bool paced, double transactions, Operation operation) {
  const double cpu0 = ThreadCpuSeconds();
  const double wall0 = WallSeconds();
  for (auto _ : state) {
    if (operation() != 1) {
      state.SkipWithError("the virtual device refused the operation");
      break;
    }
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  if (paced) {
    const double minimum = transactions * 2 * 1e-3;  // request and reply, a frame each
    state.counters["x_of_frame_minimum"] = (WallSeconds() - wall0) / n / minimum;
  } else {
    state.counters["pct_of_usb_frame"] =
        (ThreadCpuSeconds() - cpu0) / n / transactions / 1e-3 * 100;
  }
}

void BM_Transact(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  Bench bench(paced);
  Measure(state, paced, 1, [&] { return bench.channel.BeginConfig(); });
}

void BM_KeyTableWrite512(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  Bench bench(paced);
  bench.channel.SetTransferSize(512);
  std::vector<uint8_t> table(512, 0x20);
  Measure(state, paced, kKeyTableChunks,
          [&] { return bench.channel.WriteKeyTable(table.data(), 0); });
}

BENCHMARK(BM_Transact)->Arg(0)->ArgName("paced");
BENCHMARK(BM_Transact)->Arg(1)->ArgName("paced")->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_KeyTableWrite512)->Arg(0)->ArgName("paced");
BENCHMARK(BM_KeyTableWrite512)->Arg(1)->ArgName("paced")->UseRealTime()->MinTime(0.5);

}  // namespace
}  // namespace skarvel

BENCHMARK_MAIN();
