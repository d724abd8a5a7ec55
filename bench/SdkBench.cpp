// The lighting server under a client's direct-mode updates, through the whole path (socket,
// server thread, output thread, keyboard, virtual bus with USB pacing): skarvelctl serve in this
// process, the client on the benchmark's thread.
//
//   BM_DirectKeyboardFramesPaced  the client sends all 126 LED colours as fast as the socket
//       takes them; the frames the keyboard receives per second against what the wire allows
//       (each report one 1 ms USB frame): "x_of_usb_limit", goal at least 0.9.
//   BM_ServerCpuAt30Updates       30 updates a second for 3 s; the CPU time of the server's
//       threads (the lighting server's network and output threads) as a share of one core:
//       "server_cpu_pct", goal below 1. The output thread also runs the virtual keyboard's
//       firmware for each report it sends; "network_cpu_pct" is the network thread alone.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FreePort.h"
#include "cli/Cli.h"
#include "sdk/SdkProtocol.h"
#include "sim/VirtualBus.h"

namespace skarvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The CPU time of this process's threads whose name begins with `prefix` (the scheduler's own
// count, in nanoseconds).
double ThreadCpuSeconds(const std::string& prefix) {
  double seconds = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string dir = std::string("/proc/self/task/") + entry->d_name;
    std::string name;
    std::getline(std::ifstream(dir + "/comm"), name);
    if (name.rfind(prefix, 0) != 0) continue;
    double nanoseconds = 0;
    std::ifstream(dir + "/schedstat") >> nanoseconds;
    seconds += nanoseconds * 1e-9;
  }
  closedir(tasks);
  return seconds;
}

// skarvelctl serve over a paced virtual keyboard, and one client connection to it.
class Served {
 public:
  explicit Served(bool usbPacing) {
    namespace fs = std::filesystem;
    home_ = fs::temp_directory_path() / ("skarvel-bench-sdk-" + std::to_string(getpid()));
    fs::create_directories(home_);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("SKARVEL_DATA_DIR", SKARVEL_PROJECT_DIR, 1);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &both, &previous_);
    bus_.Plug(sim::Attachment::KeyboardWired);
    port_ = test::FreePort();
    serve_ = std::async(std::launch::async, [this] {
      std::ostringstream out, err;
      return cli::RunCliOnBus(bus_, {"--sdk=127.0.0.1:" + std::to_string(port_), "serve"}, out,
                              err);
    });
    for (int attempt = 0; attempt < 500 && fd_ < 0; ++attempt) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port_);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd_);
        fd_ = -1;
        std::this_thread::sleep_for(20ms);
      }
    }
    // The keyboard is read back before the server lists it.
    std::this_thread::sleep_for(500ms);
    Send(sdk::Packet(0, sdk::PacketId::kSetCustomMode));
    bus_.SetUsbPacing(usbPacing);
  }
  ~Served() {
    if (fd_ >= 0) close(fd_);
    kill(getpid(), SIGTERM);
    serve_.wait();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  bool ok() const { return fd_ >= 0; }
  void Send(const std::vector<uint8_t>& bytes) {
    [[maybe_unused]] const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // All 126 LEDs, each update a shade apart.
  void SendUpdate(int n) {
    std::vector<sdk::Colour> colours(126, sdk::Colour{static_cast<uint8_t>(n), 0x40,
                                                      static_cast<uint8_t>(255 - n)});
    Send(sdk::Packet(0, sdk::PacketId::kUpdateLeds, sdk::UpdateLedsBody(colours)));
  }
  sim::VirtualBus& bus() { return bus_; }

 private:
  std::filesystem::path home_;
  sigset_t previous_{};
  sim::VirtualBus bus_;
  uint16_t port_ = 0;
  int fd_ = -1;
  std::future<int> serve_;
};

constexpr uint8_t kWriteLightFrame = 0x12;

void BM_DirectKeyboardFramesPaced(benchmark::State& state) {
  Served served(true);
  if (!served.ok()) {
    state.SkipWithError("the server did not start");
    return;
  }
  double frames = 0, seconds = 0, usbSeconds = 0;
  int n = 0;
  for (auto _ : state) {
    served.bus().ClearFrameLog();
    const auto start = Clock::now();
    while (Clock::now() - start < 2s) {
      served.SendUpdate(++n);
      std::this_thread::sleep_for(1ms);
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    for (const sim::FrameRecord& r : served.bus().FrameLog()) {
      if (r.attachment != sim::Attachment::KeyboardWired) continue;
      usbSeconds += 1e-3;
      if (r.direction == sim::Direction::ToDevice && r.bytes.size() > 6 &&
          r.bytes[3] == kWriteLightFrame && r.bytes[5] == 0 && r.bytes[6] == 0) {
        ++frames;
      }
    }
  }
  const double perFrame = frames > 0 ? usbSeconds / frames : 0;
  state.counters["frames_per_s"] = frames / seconds;
  state.counters["usb_limit_fps"] = perFrame > 0 ? 1.0 / perFrame : 0;
  state.counters["x_of_usb_limit"] = perFrame > 0 ? (frames / seconds) * perFrame : 0;
}
BENCHMARK(BM_DirectKeyboardFramesPaced)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ServerCpuAt30Updates(benchmark::State& state) {
  // Without pacing the virtual keyboard answers at once: what is measured is the server's work,
  // not the emulated bus's waiting.
  Served served(false);
  if (!served.ok()) {
    state.SkipWithError("the server did not start");
    return;
  }
  double cpuSeconds = 0, networkSeconds = 0, seconds = 0;
  int n = 0;
  for (auto _ : state) {
    const double before = ThreadCpuSeconds("sdk-");
    const double networkBefore = ThreadCpuSeconds("sdk-server");
    const auto start = Clock::now();
    auto next = start;
    for (int i = 0; i < 90; ++i) {
      served.SendUpdate(++n);
      next += std::chrono::microseconds(1'000'000 / 30);
      std::this_thread::sleep_until(next);
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    cpuSeconds += ThreadCpuSeconds("sdk-") - before;
    networkSeconds += ThreadCpuSeconds("sdk-server") - networkBefore;
  }
  state.counters["server_cpu_pct"] = 100.0 * cpuSeconds / seconds;
  // Of which the network thread; the rest is the output thread, which also runs the virtual
  // keyboard's firmware for every report it sends.
  state.counters["network_cpu_pct"] = 100.0 * networkSeconds / seconds;
}
BENCHMARK(BM_ServerCpuAt30Updates)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace skarvel

BENCHMARK_MAIN();
