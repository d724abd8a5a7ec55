// skarvelctl as scripts use it: the list verb over the virtual devices, its JSON form, the
// global options and the errors.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/Cli.h"
#include "cli/TraceFile.h"
#include "support/TempDir.h"

namespace skarvel::cli {
namespace {

struct CliRun {
  int code;
  std::string out, err;
};

// Runs the command line in this process through RunCli, capturing both streams as strings so the
// tests can check the exact text.
CliRun Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunCli(args, out, err);
  return {code, out.str(), err.str()};
}

// Splits with getline, which drops each line's terminator and adds no empty entry at the end:
// "a\n" and "a" each give one line, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SkarvelctlList, ListsEverySupportedInterfaceOfTheVirtualDevices) {
  test::ScopedXdgHome home;
  const CliRun run = Cli({"--demo", "list"});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto lines = Lines(run.out);
  // Eleven lines are expected for the virtual devices; three are spot-checked by kind, link and
  // vendor:product id.
  EXPECT_EQ(lines.size(), 11u);
  EXPECT_NE(run.out.find("mouse wired 05ac:024f"), std::string::npos);
  EXPECT_NE(run.out.find("keyboard receiver 320f:50a9"), std::string::npos);
  EXPECT_NE(run.out.find("headset wired 0c76:1630"), std::string::npos);
}

TEST(SkarvelctlList, JsonFormIsOneObjectPerLineWithTheDocumentedMembers) {
  test::ScopedXdgHome home;
  // Putting the options after the verb shows they are accepted anywhere on the line.
  const CliRun run = Cli({"list", "--json", "--demo"});  // options anywhere on the line
  ASSERT_EQ(run.code, 0) << run.err;
  int receivers = 0;
  for (const std::string& line : Lines(run.out)) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(line);
    // Each line must parse as JSON on its own, so scripts can read the output line by line.
    ASSERT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << line;
    for (const char* member : {"kind", "typeCode", "link", "vendorId", "productId", "version"}) {
      EXPECT_TRUE(value.isMember(member)) << member << " in " << line;
    }
    if (value["link"].asString() == "receiver") {
      ++receivers;
      EXPECT_TRUE(value["typeCode"].asInt() == 6 || value["typeCode"].asInt() == 9);
    }
  }
  // Exactly four lines have the receiver link, and each of them has type code 6 or 9.
  EXPECT_EQ(receivers, 4);
}

TEST(SkarvelctlErrors, BadLinesAreOneLineOnStderrAndNonZero) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // Usage mistakes exit with 2 and write nothing to stdout; an empty command line prints the usage
  // to stderr and also counts as an error.
  const Case cases[] = {
      {{"--demo", "frobnicate"}, 2, "unknown verb 'frobnicate'"},
      {{"--demo", "--colour", "list"}, 2, "unknown option '--colour'"},
      {{"--screen=wide", "list"}, 2, "--screen takes WIDTHxHEIGHT"},
      {{"--demo", "list", "extra"}, 2, "takes no arguments"},
      {{}, 2, "Usage: skarvelctl"},
  };
  for (const auto& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  // --help, by contrast, succeeds and writes to stdout.
  const CliRun help = Cli({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("list"), std::string::npos);
}

TEST(SkarvelctlDemoState, AnUnreadableStateFileIsRefusedAndKept) {
  test::TempDir dir;
  const std::string state = (dir / "state.json").string();
  { std::ofstream(state) << "{ not json"; }
  const CliRun run = Cli({"--demo=" + state, "list"});
  // A state file that is not JSON fails the run with 1, and the file keeps its exact bytes instead
  // of being overwritten.
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("cannot read the demo state file"), std::string::npos);
  std::ifstream in(state);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "{ not json");

  // A new state file is written on the way out and read back by the next run.
  const std::string fresh = (dir / "fresh.json").string();
  // The first run creates the missing file when it exits; the second must read that file back
  // without error.
  ASSERT_EQ(Cli({"--demo=" + fresh, "list"}).code, 0);
  ASSERT_EQ(Cli({"--demo=" + fresh, "list"}).code, 0);
}

TEST(SkarvelctlDemoState, AStateFileThatCannotBeReadOrWrittenFailsTheRunInOneLine) {
  test::TempDir dir;
  // Two symlinks pointing at each other form a loop, so resolving a/state.json fails.
  std::filesystem::create_directory_symlink(dir / "b", dir / "a");
  std::filesystem::create_directory_symlink(dir / "a", dir / "b");
  struct Case {
    std::string path;
    const char* says;
  };
  // The cases are a name of 300 characters, longer than the 255-byte name limit of common file
  // systems, a path through the symlink loop, and a folder that does not exist, where reading
  // finds no file but writing fails.
  const Case cases[] = {
      {(dir / std::string(300, 'x')).string(), "cannot read the demo state file"},
      {(dir / "a" / "state.json").string(), "cannot read the demo state file"},
      {(dir / "no-such-folder" / "state.json").string(), "cannot write the demo state file"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli({"--demo=" + c.path, "list"});
    EXPECT_EQ(run.code, 1) << c.path;
    // ASSERT returns from the whole test, so once one case prints more than one line, the
    // remaining cases are skipped.
    ASSERT_EQ(Lines(run.err).size(), 1U) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST(SkarvelctlErrors, AnArgumentWithALineEndStaysOnTheErrorsOneLine) {
  // The value has an embedded newline, yet the error must stay a single line that starts with the
  // program prefix, whatever the exit code.
  const CliRun run = Cli({"--demo", "mouse", "dpi", "0\nx"});
  EXPECT_NE(run.code, 0);
  ASSERT_EQ(Lines(run.err).size(), 1U) << run.err;
  EXPECT_EQ(run.err.rfind("skarvelctl: ", 0), 0U) << run.err;
}

TEST(SkarvelctlJson, OutputIsValidUtf8WhateverANameHolds) {
  test::ScopedXdgHome home;
  test::TempDir dir;
  // Both runs share one state file, so the second run sees the name the first run stored.
  const std::string state = "--demo=" + (dir / "state.json").string();
  // The byte 0xC3 starts a two-byte UTF-8 sequence, but '(' is not a continuation byte, so the
  // name is invalid UTF-8.
  const CliRun renamed = Cli({state, "mouse", "profile", "rename", "bad\xC3(name"});
  ASSERT_EQ(renamed.code, 0) << renamed.err;
  const CliRun run = Cli({state, "--json", "mouse", "profile", "list"});
  ASSERT_EQ(run.code, 0) << run.err;
  bool found = false;
  for (const std::string& line : Lines(run.out)) {
    Json::Value v;
    std::string errors;
    std::istringstream in(line);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, &errors)) << line;
    // The invalid byte must come back as EF BF BD, the UTF-8 encoding of the replacement character
    // U+FFFD, with the text around it unchanged.
    found = found || line.find("bad\xEF\xBF\xBD(name") != std::string::npos;
  }
  EXPECT_TRUE(found) << run.out;
}

TEST(SkarvelctlTrace, LinesAreDirectionAndLowerCaseHexBytes) {
  const uint8_t report[4] = {0x04, 0xAB, 0x00, 0x1F};
  // true gives TX and false gives RX; the count limits how many bytes are printed, so a count of 1
  // prints only 04.
  EXPECT_EQ(TraceFile::FormatLine(true, report, 4), "TX 04 ab 00 1f");
  EXPECT_EQ(TraceFile::FormatLine(false, report, 1), "RX 04");
  test::TempDir dir;
  // A trace file inside a missing folder cannot be opened, and the run fails with 1.
  EXPECT_EQ(Cli({"--demo", "--trace=" + (dir / "missing" / "t.log").string(), "list"}).code, 1);
}

TEST(SkarvelctlNumbers, DecimalAndHexadecimal) {
  long long v = 0;
  EXPECT_TRUE(ParseNumber("0x1F", v));
  EXPECT_EQ(v, 31);
  EXPECT_TRUE(ParseNumber("-5", v));
  EXPECT_EQ(v, -5);
  // The rejected inputs are empty text, a bare prefix, trailing letters, a sign after the hex
  // prefix, a leading space and a value too large for long long.
  for (const char* bad : {"", "0x", "12a", "0x-1", " 1", "99999999999999999999"}) {
    EXPECT_FALSE(ParseNumber(bad, v)) << bad;
  }
}

}  // namespace
}  // namespace skarvel::cli
