// skarvelctl serve driven by a real RGB program: the openrgb-sdk client of the npm registry lists
// the four virtual devices in every protocol version, sets a mode and direct colours on the
// keyboard, and leaves; the virtual devices' memory and frames show what reached them.
//
// The client is installed once into the build folder (npm install); the test fails when node or
// npm cannot be run or the registry cannot be reached.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/FreePort.h"
#include "cli/Cli.h"
#include "profiles/JsonFileStore.h"
#include "sim/VirtualBus.h"
#include "support/TempDir.h"

namespace skarvel::sdk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kBoundMs = 30000;
// The keys of the virtual keyboard that have a light position (its key light map).
constexpr std::size_t kKeysWithLight = 123;

// The client's module folder, installed on first use.
std::string ClientModules() {
  const fs::path cache = SKARVEL_SDK_CLIENT_CACHE;
  const fs::path modules = cache / "node_modules";
  if (fs::exists(modules / "openrgb-sdk" / "package.json")) return modules.string();
  skarvel::test::TempDir scratch;
  const std::string command = "cd '" + scratch.str() +
                              "' && npm install --no-audit --no-fund --silent openrgb-sdk "
                              ">/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  fs::create_directories(cache);
  std::error_code ignored;
  // Another test run may have installed it meanwhile: either copy will do.
  fs::rename(scratch.path() / "node_modules", modules, ignored);
  return fs::exists(modules / "openrgb-sdk" / "package.json") ? modules.string() : std::string();
}

// node sdk_client.js, fed commands on its standard input.
class NodeClient {
 public:
  NodeClient(const std::string& modules, uint16_t port) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      sigset_t none;
      sigemptyset(&none);
      pthread_sigmask(SIG_SETMASK, &none, nullptr);
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      setenv("NODE_PATH", modules.c_str(), 1);
      const std::string script = std::string(SKARVEL_TEST_DATA_DIR) + "/sdk_client.js";
      const std::string portText = std::to_string(port);
      execlp("node", "node", script.c_str(), portText.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~NodeClient() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Sends one command and returns its answer (null when none came).
  Json::Value Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    while (buffer_.find('\n') == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, kBoundMs) <= 0) return {};
      char chunk[65536];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t end = buffer_.find('\n');
    const std::string answer = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return JsonFileStore::ParseJson(answer);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// Waits (bounded) until `done` holds.
bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

std::string Hex(uint8_t r, uint8_t g, uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
  return text;
}

class SdkClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    modules_ = ClientModules();
    ASSERT_FALSE(modules_.empty()) << "npm install openrgb-sdk failed (node, npm, the registry?)";
    setenv("SKARVEL_DATA_DIR", SKARVEL_PROJECT_DIR, 1);
    // The serve verb waits for SIGTERM; the test's own threads must not be the ones to take it.
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &both, &previous_);
    for (sim::Attachment a : {sim::Attachment::MouseWired, sim::Attachment::KeyboardWired,
                              sim::Attachment::MousePad, sim::Attachment::Headset}) {
      bus_.Plug(a);
    }
    port_ = test::FreePort();
    serve_ = std::async(std::launch::async, [this] {
      std::ostringstream out, err;
      const int code = cli::RunCliOnBus(
          bus_, {"--sdk=127.0.0.1:" + std::to_string(port_), "serve"}, out, err);
      return std::make_tuple(code, out.str(), err.str());
    });
  }
  void TearDown() override {
    if (serve_.valid()) {
      kill(getpid(), SIGTERM);
      const auto [code, out, err] = serve_.get();
      EXPECT_EQ(code, 0) << out << err;
      EXPECT_NE(out.find("stopped (SIGTERM)"), std::string::npos) << out;
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

  std::vector<uint8_t> KeyboardBlock() const {
    return bus_.ReadMemory(sim::Product::Keyboard, sim::Block::Config);
  }

  skarvel::test::ScopedXdgHome home_;
  std::string modules_;
  sigset_t previous_{};
  sim::VirtualBus bus_;
  uint16_t port_ = 0;
  std::future<std::tuple<int, std::string, std::string>> serve_;
};

TEST_F(SdkClientTest, EveryProtocolVersionListsTheFourDevices) {
  NodeClient client(modules_, port_);
  const Json::Value answer = client.Ask("list");
  ASSERT_TRUE(answer["versions"].isArray()) << answer.toStyledString();
  ASSERT_EQ(answer["versions"].size(), 6u);
  for (const Json::Value& v : answer["versions"]) {
    const int version = v["version"].asInt();
    SCOPED_TRACE(version);
    const Json::Value& controllers = v["controllers"];
    ASSERT_EQ(controllers.size(), 4u);
    // Mouse, keyboard, mouse pad, headset: the device manager's order, the protocol's types.
    const int types[] = {6, 5, 7, 8};
    const unsigned leds[] = {7, 126, 15, 13};
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
      const Json::Value& c = controllers[i];
      EXPECT_EQ(c["type"].asInt(), types[i]);
      EXPECT_EQ(c["leds"].size(), leds[i]);
      EXPECT_EQ(c["colours"].asUInt(), leds[i]);
      ASSERT_EQ(c["zones"].size(), 1u);
      EXPECT_EQ(c["zones"][0]["leds"].asUInt(), leds[i]);
      EXPECT_EQ(c["modes"][0]["name"].asString(), "Direct");
      EXPECT_EQ(c["vendor"].isString(), version >= 1);
      EXPECT_EQ(c["zones"][0]["segments"].isInt(), version >= 4);
    }
    const Json::Value& keyboard = controllers[1];
    EXPECT_EQ(keyboard["zones"][0]["name"].asString(), "Keys");
    EXPECT_EQ(keyboard["zones"][0]["matrix"], JsonFileStore::ParseJson("[6, 23]"));
    std::set<std::string> names;
    for (const Json::Value& n : keyboard["leds"]) names.insert(n.asString());
    for (const char* key : {"Esc", "A", "F12", "Space", "Enter"}) EXPECT_TRUE(names.count(key)) << key;
    // The keyboard's static mode offers a colour and a brightness, not a speed.
    bool staticSeen = false;
    for (const Json::Value& m : keyboard["modes"]) {
      if (m["name"].asString() != "Static") continue;
      staticSeen = true;
      std::set<std::string> flags;
      for (const Json::Value& f : m["flags"]) flags.insert(f.asString());
      EXPECT_TRUE(flags.count("modeSpecificColor"));
      EXPECT_TRUE(flags.count("brightness"));
      EXPECT_FALSE(flags.count("speed"));
      if (version >= 3) {
        EXPECT_EQ(m["brightnessMax"].asInt(), 4);
      }
    }
    EXPECT_TRUE(staticSeen);
  }
}

TEST_F(SdkClientTest, AModeAndDirectColoursReachTheKeyboardAndItsLightingComesBack) {
  NodeClient client(modules_, port_);
  // A mode: stored as the light page stores it, and written in the keyboard's block (effect 6,
  // brightness, colour).
  ASSERT_EQ(client.Ask("mode 1 Static 123456 2")["command"].asString(), "mode");
  ASSERT_TRUE(Eventually([&] {
    const auto block = KeyboardBlock();
    return block.size() > 8 && block[1] == 6 && block[2] == 2 && block[6] == 0x12 &&
           block[7] == 0x34 && block[8] == 0x56;
  }));

  // Direct colours, every key its own: the block switches to the streamed frames (254) and the
  // last frame holds each key's colour at the key's light position (the places without a key
  // stay dark).
  std::string command = "direct 1";
  std::set<std::tuple<int, int, int>> sent;
  for (int key = 0; key < 126; ++key) {
    const auto r = static_cast<uint8_t>(key), g = uint8_t{0x80}, b = static_cast<uint8_t>(255 - key);
    command += " " + Hex(r, g, b);
    sent.insert({r, g, b});
  }
  bus_.ClearFrameLog();
  ASSERT_EQ(client.Ask(command)["leds"].asInt(), 126);
  std::set<std::tuple<int, int, int>> shown;
  ASSERT_TRUE(Eventually([&] {
    const auto frame = bus_.ReadMemory(sim::Product::Keyboard, sim::Block::LightFrame);
    shown.clear();
    for (std::size_t p = 0; p < 126 && 3 * p + 2 < frame.size(); ++p) {
      if (frame[3 * p] || frame[3 * p + 1] || frame[3 * p + 2]) {
        shown.insert({frame[3 * p], frame[3 * p + 1], frame[3 * p + 2]});
      }
    }
    return KeyboardBlock()[1] == 254 && !shown.empty();
  }));
  EXPECT_TRUE(std::includes(sent.begin(), sent.end(), shown.begin(), shown.end()));
  EXPECT_EQ(shown.size(), kKeysWithLight);
  const auto log = bus_.FrameLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const sim::FrameRecord& f) {
    return f.attachment == sim::Attachment::KeyboardWired &&
           f.direction == sim::Direction::ToDevice && f.bytes.size() > 3 && f.bytes[3] == 0x12;
  }));

  // The mouse shows one colour: its block takes the static effect in the frame's colour, and
  // nothing of it reaches the profile.
  ASSERT_EQ(client.Ask("direct 0 204060")["command"].asString(), "direct");
  ASSERT_TRUE(Eventually([&] {
    const auto block = bus_.ReadMemory(sim::Product::Mouse, sim::Block::Config);
    return block.size() > 8 && block[1] == 3 && block[6] == 0x20 && block[7] == 0x40 &&
           block[8] == 0x60;
  }));

  // The client leaves: the keyboard's own lighting (the mode it was given) and the mouse's
  // profile lighting come back.
  client.Ask("quit");
  EXPECT_TRUE(Eventually([&] {
    const auto block = KeyboardBlock();
    return block[1] == 6 && block[6] == 0x12;
  }));
  EXPECT_TRUE(Eventually([&] {
    const auto block = bus_.ReadMemory(sim::Product::Mouse, sim::Block::Config);
    return !(block[6] == 0x20 && block[7] == 0x40 && block[8] == 0x60);
  }));
}

}  // namespace
}  // namespace skarvel::sdk
