// skarvelctl game-event without a window to send it to, and with arguments it refuses before
// looking for one. The event reaching a window is tested with the companion bus
// (tests/app/CompanionBusTest.cpp), where a bus daemon runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "support/TempDir.h"

namespace skarvel::cli {
namespace {

using test::Cli;
using test::CliRun;

// Sets (or, with none, removes) an environment variable while it lives.
class ScopedEnv {
 public:
  // Saves the current value before changing it so the destructor can put it back. Only the pointer
  // to the name is kept, so the name must outlive the object; the string literals used here do.
  // The final 1 passed to setenv overwrites any existing value.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Restores the value seen at construction, or removes the variable if it was unset then, so one
  // case's environment does not leak into the next case or test.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copying is deleted so no two objects ever restore the same variable.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  // Holds the value seen at construction, or nothing when the variable was unset then.
  std::optional<std::string> old_;
};

TEST(SkarvelctlGameEvent, WithoutAWindowToReachItSaysSoAndFails) {
  ::skarvel::test::TempDir runtime;  // a runtime folder without a bus in it
  struct Case {
    const char* what;
    std::optional<std::string> address;
    std::optional<std::string> runtimeDir;
  };
  // The three cases are a session-bus address naming a socket that does not exist inside the
  // temporary folder, a runtime folder with no bus in it, and neither variable set.
  const Case cases[] = {
      {"a bus address that leads nowhere",
       std::string("unix:path=") + (runtime / "no-such-bus").string(), std::nullopt},
      {"no bus address, a runtime folder without a bus", std::nullopt, runtime.str()},
      {"neither", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Tags any failure with the case's description, since every case runs the same assertions.
    SCOPED_TRACE(c.what);
    // Both objects live for one iteration and are destroyed in reverse order at its end, so each
    // case starts from the original environment.
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
    // The arguments kill 1 3 pass validation (mode 1 takes a light mode from 0 to 255), so the
    // only failure left is not finding a window.
    const CliRun run = Cli({"game-event", "kill", "1", "3"});
    // Exit code 1 means a failure at run time, unlike 2, which the next test expects for refused
    // arguments.
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("skarvelctl: game event not sent: no skarvel window can be reached"),
              std::string::npos)
        << run.err;
    // The whole error must be one line; Lines splits on newlines, so a trailing newline still
    // counts as one line.
    EXPECT_EQ(test::Lines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

TEST(SkarvelctlGameEvent, BadArgumentsAreRefusedBeforeTheWindowIsLookedFor) {
  // Were an argument let through, the answer would be that no window can be reached.
  ::skarvel::test::TempDir runtime;
  // Only the bus address is pointed at a missing socket. If any case got past validation, it would
  // fail with code 1 and the 'cannot be reached' message instead of code 2 and its own message.
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS",
                    std::string("unix:path=") + (runtime / "no-such-bus").string());
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // In order, the cases check the kind, the mode range (3 and -1), a mode that is not a number,
  // the value range for each mode (256 for mode 1, -1 for mode 2, and 0x100000000 = 2^32, one more
  // than four bytes hold, for mode 0), a value that is not an integer, and too few or too many
  // arguments.
  const Case cases[] = {
      {{"game-event", "jump", "1", "3"},
       "the event kind must be start, end, kill or death, not 'jump'"},
      {{"game-event", "kill", "3", "1"}, "the mode must be 0"},
      {{"game-event", "kill", "-1", "1"}, "not -1"},
      {{"game-event", "kill", "one", "1"}, "the mode must be a number, not 'one'"},
      {{"game-event", "kill", "1", "256"}, "with mode 1 the value is a light mode, 0 to 255"},
      {{"game-event", "death", "2", "-1"}, "with mode 2 the value is a light mode, 0 to 255"},
      {{"game-event", "kill", "0", "0x100000000"}, "with mode 0 the value is four bytes"},
      {{"game-event", "kill", "0", "1.5"}, "the value must be a number, not '1.5'"},
      {{"game-event", "kill", "1"}, "'game-event' takes three arguments"},
      {{"game-event", "kill", "1", "2", "3"}, "'game-event' takes three arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Every refusal also carries the usage line, whatever its specific complaint.
    EXPECT_NE(run.err.find("(usage: skarvelctl game-event start|end|kill|death MODE VALUE)"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

TEST(SkarvelctlGameEvent, HelpListsItWithTheOtherVerbs) {
  const CliRun help = Cli({"--help"});
  ASSERT_EQ(help.code, 0);
  const auto watch = help.out.find("  skarvelctl watch\n");
  const auto event = help.out.find("  skarvelctl game-event start|end|kill|death MODE VALUE\n");
  // Both positions are asserted before they are compared, because find returns npos when the text
  // is missing.
  ASSERT_NE(watch, std::string::npos);
  ASSERT_NE(event, std::string::npos);
  EXPECT_LT(watch, event);
  // The help text is wrapped, so this fragment spans a line break followed by a six-space indent.
  EXPECT_NE(help.out.find("for\n      5 s after the newest event"), std::string::npos);
}

}  // namespace
}  // namespace skarvel::cli
