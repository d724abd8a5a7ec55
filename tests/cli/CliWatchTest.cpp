// skarvelctl watch as a script runs it: the program itself over the virtual devices, its events
// read from its output as they come, ended by a real signal.
#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "sim/VirtualBus.h"
#include "support/TempDir.h"

namespace skarvel::cli::test {
namespace {

using namespace std::chrono_literals;

// Bounds every read so that a broken program fails the test instead of hanging it.
constexpr int kReadBoundMs = 20000;

// skarvelctl started with `args`, its output on a pipe.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv;
      std::string program = SKARVELCTL_PATH;
      argv.push_back(program.data());
      std::vector<std::string> copies = args;
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0 && out_ >= 0; }
  // Reads until a line containing `text` has come; false at the end of the output or the bound.
  bool ReadUntil(const std::string& text) {
    while (output_.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Reads to the end of the output and waits for the program; its exit status, or -1.
  int Finish() {
    while (ReadSome()) {
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Signal(int signo) { kill(pid_, signo); }
  const std::string& output() const { return output_; }

 private:
  bool ReadSome() {
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, kReadBoundMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string output_;
};

TEST(SkarvelctlWatch, PrintsEventsUntilASignalEndsItCleanly) {
  skarvel::test::ScopedXdgHome home;
  ScopedDataDir dataDir;
  struct Case {
    int signo;
    const char* name;
  };
  for (const Case c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}}) {
    Child child({"--demo", "watch"});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.ReadUntil("ready")) << child.output();
    // The first scan's arrivals and connections came before.
    EXPECT_NE(child.output().find("arrived mouse wired primary slot 4"), std::string::npos)
        << child.output();
    EXPECT_NE(child.output().find("arrived headset wired primary slot 10"), std::string::npos);
    EXPECT_NE(child.output().find("connected keyboard wired"), std::string::npos);
    // The item timers read the devices back while it watches.
    ASSERT_TRUE(child.ReadUntil("read mouse")) << child.output();
    child.Signal(c.signo);
    EXPECT_EQ(child.Finish(), 0) << child.output();
    EXPECT_NE(child.output().find(std::string("stopped (") + c.name + ")"), std::string::npos)
        << child.output();
  }
}

TEST(SkarvelctlWatch, JsonEventsAreOneObjectPerLine) {
  skarvel::test::ScopedXdgHome home;
  ScopedDataDir dataDir;
  Child child({"--demo", "--json", "watch"});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil("\"ready\"")) << child.output();
  child.Signal(SIGINT);
  ASSERT_EQ(child.Finish(), 0);
  const auto lines = Lines(child.output());
  ASSERT_GE(lines.size(), 12u);  // 11 interfaces, ready, ..., stopped
  int arrived = 0;
  for (const std::string& line : lines) {
    const Json::Value event = ParseJson(line);
    ASSERT_TRUE(event.isObject()) << line;
    ASSERT_TRUE(event["event"].isString()) << line;
    if (event["event"].asString() == "arrived") {
      ++arrived;
      EXPECT_TRUE(event["slot"].isInt());
      EXPECT_TRUE(event["path"].isString());
    }
  }
  EXPECT_EQ(arrived, 11);
  EXPECT_EQ(ParseJson(lines.back())["event"].asString(), "stopped");
}

// Scripts started at once beside a watching program, each changing another sensitivity stage of
// the mouse: every change reaches the profile and the device's memory, and the watcher, ending
// last, undoes none of them.
TEST(SkarvelctlAtOnce, EveryChangeOfProgramsRunningAtOnceIsKept) {
  skarvel::test::ScopedXdgHome home;
  ScopedDataDir dataDir;
  const std::string state = (home.dir() / "state.json").string();
  const std::string demo = "--demo=" + state;
  ASSERT_EQ(Cli({demo, "mouse", "read"}).code, 0);  // the profile and the state exist
  Child watcher({demo, "watch"});
  ASSERT_TRUE(watcher.ReadUntil("ready")) << watcher.output();

  constexpr int kStages = 5;
  const auto dpiOf = [](int stage) { return 1000 + 200 * stage; };
  std::vector<std::unique_ptr<Child>> scripts;
  for (int stage = 0; stage < kStages; ++stage) {
    scripts.push_back(std::make_unique<Child>(std::vector<std::string>{
        demo, "mouse", "dpi", std::to_string(stage), std::to_string(dpiOf(stage))}));
  }
  for (auto& script : scripts) EXPECT_EQ(script->Finish(), 0) << script->output();
  watcher.Signal(SIGINT);
  EXPECT_EQ(watcher.Finish(), 0) << watcher.output();

  const CliRun read = Cli({demo, "--json", "mouse", "read"});
  ASSERT_EQ(read.code, 0) << read.err;
  const Json::Value stages = ParseJson(read.out)["dpi"]["stages"];
  sim::VirtualBus bus;
  bus.PlugAll();
  ASSERT_TRUE(bus.LoadState(state));
  const std::vector<uint8_t> config = bus.ReadMemory(sim::Product::Mouse, sim::Block::Config);
  for (int stage = 0; stage < kStages; ++stage) {
    EXPECT_EQ(stages[stage]["value"].asInt(), dpiOf(stage)) << "profile, stage " << stage;
    // 100-count steps from 200; the stage's low byte in the mouse's block.
    EXPECT_EQ(config.at(14 + 9 * stage + 2), (dpiOf(stage) - 200) / 100) << "device, stage " << stage;
  }
}

}  // namespace
}  // namespace skarvel::cli::test
