// Every skarvelctl verb, run in one sequence over one set of virtual devices, sends exactly the
// reports it sent when the golden trace was recorded. Restructuring the device layer must not
// change a byte on the wire; a deliberate change of the protocol re-records the trace with
// SKARVEL_UPDATE_GOLDEN=1 and shows up in review as a diff of tests/cli/golden/wire_traces.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "sim/VirtualBus.h"
#include "support/TempDir.h"

namespace skarvel::cli::test {
namespace {

const char* const kGolden = SKARVEL_TEST_DATA_DIR "/golden/wire_traces.txt";

// The command lines, in order; an argument "@NAME" is a file NAME in a scratch folder.
const std::vector<std::vector<std::string>> kSequence = {
    {"list"},
    {"mouse", "read"},
    {"mouse", "apply"},
    {"mouse", "light", "mode=2", "brightness=3", "speed=1", "colour=ff8000"},
    {"mouse", "rate", "2"},
    {"mouse", "dpi", "1", "3200"},
    {"mouse", "dpi-enable", "3", "off"},
    {"mouse", "dpi-select", "2"},
    {"mouse", "dpi-colour", "1", "00ff40"},
    {"mouse", "key", "3", "0x20", "0", "0x04"},
    {"mouse", "macro", "new"},
    {"mouse", "macro", "rename", "0", "Burst"},
    {"mouse", "macro", "write"},
    {"mouse", "recoil", "set", "1", "2", "3", "4", "20", "left", "up"},
    {"mouse", "recoil", "write"},
    {"mouse", "recoil", "reset", "1"},
    {"mouse", "status"},
    {"mouse", "profile", "add"},
    {"mouse", "profile", "select", "0"},
    {"mouse", "profile", "copy"},
    {"mouse", "profile", "rename", "Aim"},
    {"mouse", "profile", "delete"},
    {"mouse", "profile", "reset"},
    {"mouse", "factory-reset"},
    {"keyboard", "read"},
    {"keyboard", "apply"},
    {"keyboard", "light", "mode=6", "colour=00ffff", "direction=1"},
    {"keyboard", "rate", "1"},
    {"keyboard", "key", "5", "0x20", "0", "0x05"},
    {"keyboard", "macro", "new"},
    {"keyboard", "macro", "write"},
    {"keyboard", "option", "winlock", "on"},
    {"keyboard", "option", "w", "on"},
    {"keyboard", "option", "6key", "on"},
    {"keyboard", "repeat", "rate", "3"},
    {"keyboard", "repeat", "delay", "2"},
    {"keyboard", "custom-group", "1"},
    {"keyboard", "key-colour", "1", "10", "ff0000", "11", "00ff00"},
    {"keyboard", "status"},
    {"keyboard", "factory-reset"},
    {"mousepad", "read"},
    {"mousepad", "apply"},
    {"mousepad", "light", "mode=3", "brightness=2", "colour=8000ff"},
    {"mousepad", "status"},
    {"mousepad", "factory-reset"},
    {"headset", "read"},
    {"headset", "apply"},
    {"headset", "light", "mode=2", "colour=ffffff"},
    {"headset", "mic", "volume", "40"},
    {"headset", "mic", "mute", "on"},
    {"headset", "monitor", "volume", "30"},
    {"headset", "monitor", "mute", "off"},
    {"headset", "voice", "on"},
    {"headset", "voice", "select", "2"},
    {"headset", "eq", "preset", "3"},
    {"headset", "eq", "band", "2", "5"},
    {"headset", "eq", "save", "Mine", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
    {"headset", "eq", "custom", "0"},
    {"headset", "eq", "delete", "0"},
    {"headset", "status"},
    {"headset", "factory-reset"},
};

// The reports of one verb. The command channel's requests and replies must come in the
// recorded order. The headset's lights are streamed to its audio chip (report ID ff) by a
// thread that paints an animated effect on its own clock: how many of those frames a verb sends,
// and which step of the effect each shows, is a matter of timing. Of those only the chip
// registers written are kept (report ID, command and register: "~ TX ff 22 ab").
struct VerbTrace {
  std::string header;
  std::vector<std::string> commands;
  std::set<std::string> stream;
};

bool IsStreamed(const std::string& line) { return line.compare(2, 3, " ff") == 0; }

std::string Serialise(const std::vector<VerbTrace>& verbs) {
  std::string text;
  for (const VerbTrace& verb : verbs) {
    text += verb.header + '\n';
    for (const std::string& line : verb.commands) text += line + '\n';
    for (const std::string& line : verb.stream) text += "~ " + line + '\n';
  }
  return text;
}

std::vector<VerbTrace> Parse(const std::string& text) {
  std::vector<VerbTrace> verbs;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("$ ", 0) == 0) {
      verbs.push_back({line, {}, {}});
    } else if (!verbs.empty() && line.rfind("~ ", 0) == 0) {
      verbs.back().stream.insert(line.substr(2));
    } else if (!verbs.empty()) {
      verbs.back().commands.push_back(line);
    }
  }
  return verbs;
}

// The whole sequence over one set of virtual devices, as the devices saw it.
std::vector<VerbTrace> RecordSequence() {
  skarvel::test::ScopedXdgHome home;
  ScopedDataDir dataDir;
  skarvel::test::TempDir dir;
  sim::VirtualBus bus;
  bus.PlugAll();
  std::vector<VerbTrace> verbs;
  int step = 0;
  for (std::vector<std::string> args : kSequence) {
    std::string shown = "$ skarvelctl";
    for (std::string& arg : args) {
      shown += ' ' + arg;
      if (arg.rfind('@', 0) == 0) arg = (dir / arg.substr(1)).string();
    }
    const std::string trace = (dir / ("trace" + std::to_string(step++))).string();
    args.insert(args.begin(), "--trace=" + trace);
    const CliRun run = CliOn(bus, args);
    VerbTrace verb{shown + " -> " + std::to_string(run.code), {}, {}};
    for (const std::string& line : Lines(ReadFile(trace))) {
      if (IsStreamed(line)) {
        verb.stream.insert(line.substr(0, 11));
      } else {
        verb.commands.push_back(line);
      }
    }
    verbs.push_back(std::move(verb));
  }
  return verbs;
}

TEST(WireTrace, EveryVerbSendsTheRecordedReports) {
  const std::vector<VerbTrace> got = RecordSequence();
  if (const char* update = std::getenv("SKARVEL_UPDATE_GOLDEN"); update && *update == '1') {
    std::filesystem::create_directories(std::filesystem::path(kGolden).parent_path());
    std::ofstream(kGolden, std::ios::binary) << Serialise(got);
    GTEST_SKIP() << "recorded " << kGolden;
  }
  const std::vector<VerbTrace> want = Parse(ReadFile(kGolden));
  ASSERT_EQ(got.size(), want.size()) << "no golden trace at " << kGolden << ", or another sequence";
  std::set<std::string> streamed;
  for (const VerbTrace& verb : want) streamed.insert(verb.stream.begin(), verb.stream.end());
  for (std::size_t v = 0; v < want.size(); ++v) {
    ASSERT_EQ(got[v].header, want[v].header);
    const auto& a = got[v].commands;
    const auto& b = want[v].commands;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      ASSERT_EQ(a[i], b[i]) << "report " << i + 1 << " of " << want[v].header;
    }
    ASSERT_EQ(a.size(), b.size()) << "reports of " << want[v].header;
    for (const std::string& frame : got[v].stream) {
      EXPECT_TRUE(streamed.count(frame)) << "a chip register never written before, in "
                                         << want[v].header << ": " << frame;
    }
  }
}

}  // namespace
}  // namespace skarvel::cli::test
