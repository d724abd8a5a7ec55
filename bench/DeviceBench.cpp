// Applying a whole mouse profile with USB pacing, against what the wire allows: one 1 ms frame
// per report, plus the 10 ms every EndConfig waits before its frame ("x_of_frame_minimum", goal
// within 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/mouse/TarvelMouseDevice.h"
#include "protocol/CommandFrame.h"
#include "sim/VirtualBus.h"

namespace skarvel {
namespace {

using sim::Attachment;

void BM_ApplyWholeMouseProfilePaced(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The data home is a temporary directory named by the process id; it is removed with all its
  // contents at the end, after the mouse is gone.
  const fs::path home = fs::temp_directory_path() / ("skarvel-bench-" + std::to_string(getpid()));
  fs::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("SKARVEL_DATA_DIR", SKARVEL_PROJECT_DIR, 1);

  sim::VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  {
    // The mouse lives in this block so that it is destroyed before its data home is removed below.
    CTarvelMouseDevice mouse(bus);
    mouse.SetProfileFileName("bench");
    for (const std::string& path : bus.PathsOf(Attachment::MouseWired)) {
      if (path.find("&col04") != std::string::npos) {
        mouse.commandChannel().wiredInterface().Open(path, {.forRead = true, .forWrite = true});
      }
    }
    mouse.commandChannel().SetConnectionMode(1);
    mouse.commandChannel().setOpened(true);
    mouse.ReadDeviceState();
    mouse.LoadProfile();
    // Pacing starts only after the setup reads, so only the applies in the loop run at wire speed.
    bus.SetUsbPacing(true);

    double minimumSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
      bus.ClearFrameLog();
      const auto start = std::chrono::steady_clock::now();
      const ProfileApplyResult result = mouse.ApplyWholeProfile(1920, 1080);
      wallSeconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (result.result != 1) {
        state.SkipWithError("the profile was not applied");
        break;
      }
      // Each logged report costs one 1 ms frame, and each EndConfig sent to the device costs 10 ms
      // more: 40 reports with 2 EndConfigs give a 60 ms minimum, and a 75 ms apply scores 1.25.
      for (const sim::FrameRecord& record : bus.FrameLog()) {
        minimumSeconds += 1e-3;
        if (record.direction == sim::Direction::ToDevice && record.bytes.size() > 3 &&
            record.bytes[3] == CommandCode::EndConfig) {
          minimumSeconds += 10e-3;
        }
      }
    }
    // Nothing is reported when no frame was counted, as when the first apply failed.
    if (minimumSeconds > 0) state.counters["x_of_frame_minimum"] = wallSeconds / minimumSeconds;
  }
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

BENCHMARK(BM_ApplyWholeMouseProfilePaced)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace
}  // namespace skarvel

BENCHMARK_MAIN();
