// The update service client against a real HTTP server on the loopback interface: the exact
// bytes of the request, every kind of reply, and a service that cannot be reached or stalls.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "SelfSignedTlsServer.h"
#include "platform/DataPaths.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "update/UpdateClient.h"
#include "update/UpdateSettings.h"

namespace skarvel::update {
namespace {

using test::LoopbackHttpServer;
using namespace std::chrono_literals;

// These are indices into ProductVersionTable(); the request test below pins the app_key that each
// row sends.
constexpr std::size_t kMouseRow = 0;
constexpr std::size_t kPadRow = 2;
constexpr std::size_t kAppRow = 3;

// Returns a copy of the table row with only currentVersion changed, so the shared table stays as
// it was.
ProductVersionInfo Row(std::size_t index, int32_t version) {
  ProductVersionInfo row = ProductVersionTable()[index];
  row.currentVersion = version;
  return row;
}

// Short time-outs: a stalled exchange must end the test within seconds.
constexpr UpdateTimeouts kTestTimeouts{2000ms, 1000ms};

TEST(UpdateRequest, GoesOutAsTheServiceExpectsItByteForByte) {
  struct Case {
    std::size_t row;
    int32_t version;
    std::string body;  // without the terminating zero
  };
  // Device rows send their version in lowercase hex without leading zeros (0x0105 gives "105",
  // 0x1a2b gives "1a2b"), while the application row's 103 goes out as "103". Version 0 sends
  // app_key=NULL.
  const Case cases[] = {
      {kMouseRow, 0x0105, "app_key=DULVO_1_TQ20M05C_MS_1&version=105"},
      {kPadRow, 0x1a2b, "app_key=DULVO_2_TQ20M02C_1_NX12_1&version=1a2b"},
      {kAppRow, 103, "app_key=DULVO_0_ALL_ZL3_1&version=103"},
      {kMouseRow, 0, "app_key=NULL&version=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    LoopbackHttpServer server(LoopbackHttpServer::Response("{}"));
    UpdateClient(server.Url("/api/"), kTestTimeouts).QueryUpdate(Row(c.row, c.version));
    const std::string& request = server.Request();

    // head keeps the CRLF of the last header (headerEnd + 2), so every header, the last one
    // included, can be matched as "\r\nName: ...\r\n".
    const auto headerEnd = request.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos) << request;
    const std::string head = request.substr(0, headerEnd + 2);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /api/updates HTTP/1.1");
    // Content-Length counts the terminating zero: "app_key=NULL&version=0" has 22 characters, so
    // 23 is expected.
    const std::string wanted[] = {
        "\r\nContent-Length: " + std::to_string(c.body.size() + 1) + "\r\n",
        "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
        "\r\nAccept:application/prs.Dulvo.v1+json\r\n",
        "\r\nUser-Agent: Skarvel QX400-RGB/",
    };
    for (const std::string& line : wanted) EXPECT_NE(head.find(line), std::string::npos) << line;
    // Each once: a second Content-Length or Content-Type of the library's own would be refused.
    for (const char* name : {"\r\nContent-Length:", "\r\nContent-Type:", "\r\nAccept:"}) {
      // find equals rfind only when the name occurs at most once; a missing header yields npos
      // twice and is caught by the check above.
      EXPECT_EQ(head.find(name), head.rfind(name)) << name;
    }
    // The body travels with its terminating zero.
    EXPECT_EQ(request.substr(headerEnd + 4), c.body + std::string(1, '\0'));
  }
}

// The "updates" path is appended after a slash even when the base lacks one.
TEST(UpdateRequest, BaseWithoutFinalSlashStillReachesTheUpdatesPath) {
  LoopbackHttpServer server(LoopbackHttpServer::Response("{}"));
  UpdateClient(server.Url("/api"), kTestTimeouts).QueryUpdate(Row(kAppRow, 100));
  EXPECT_EQ(server.Request().rfind("POST /api/updates HTTP/1.1\r\n", 0), 0u);
}

struct ReplyCase {
  const char* what;
  std::size_t row;
  int32_t version;
  std::string response;  // raw HTTP
  UpdateInfo expected;
};

// Pads with trailing spaces up to size. It is used only with sizes larger than the JSON.
std::string Padded(std::string json, std::size_t size) {
  json.resize(size, ' ');
  return json;
}

// For device rows the version texts are "V" plus four hex digits. For the application row the new
// version text is version_name. A reply that cannot be used leaves a default-constructed
// UpdateInfo.
TEST(UpdateReply, EveryKindOfAnswerGivesTheResultTheSettingsWindowExpects) {
  using Http = LoopbackHttpServer;
  const std::string full =
      R"({"path":"http://dl/ms.exe","name":"MS","version_name":"1.06","version":"0106","device_id":12})";
  // JSON number 262 is read as hex 0x262, which is above 0x0105, hence kNewer. In the last case,
  // kReplyCapacity - 10 spaces leave only 9 bytes of the object inside the kept kReplyCapacity - 1
  // bytes, so nothing parses.
  const ReplyCase cases[] = {
      {"newer device firmware",
       kMouseRow,
       0x0105,
       Http::Response(full),
       {UpdateStatus::kNewer, 12, "MS", "V0105", "1.06", "V0106", "http://dl/ms.exe", ""}},
      {"same device firmware",
       kMouseRow,
       0x0106,
       Http::Response(full),
       {UpdateStatus::kUpToDate, 12, "MS", "V0106", "1.06", "V0106", "http://dl/ms.exe", ""}},
      // A number where text is expected is taken as its text, and read in hexadecimal.
      {"version as a JSON number",
       kMouseRow,
       0x0105,
       Http::Response(R"({"name":"MS","version":262})"),
       {UpdateStatus::kNewer, 0, "MS", "V0105", "", "V262", "", ""}},
      {"same application version",
       kAppRow,
       103,
       Http::Response(R"({"name":"AP","version_name":"V1.0.3","version":"103"})"),
       {UpdateStatus::kUpToDate, 0, "AP", "V103", "V1.0.3", "V1.0.3", "", ""}},
      // Digits are read up to the first character that is not one.
      {"newer application, trailing text",
       kAppRow,
       103,
       Http::Response(R"({"name":"AP","version_name":"V1.0.4","version":"104beta"})"),
       {UpdateStatus::kNewer, 0, "AP", "V103", "V1.0.4", "V1.0.4", "", ""}},
      {"not JSON", kMouseRow, 0x0105, Http::Response("<html>busy</html>"), {}},
      {"empty reply", kMouseRow, 0x0105, Http::Response(""), {}},
      {"JSON but no object", kMouseRow, 0x0105, Http::Response(R"(["name","MS"])"), {}},
      {"server error with a JSON body", kMouseRow, 0x0105, Http::Response(full, 500), {}},
      // Longer than the buffer: the rest is dropped, never written past the buffer's end.
      {"too long, garbage", kMouseRow, 0x0105, Http::Response(std::string(300000, 'x')), {}},
      {"too long, whitespace after the object",
       kMouseRow,
       0x0105,
       Http::Response(Padded(full, 2 * kReplyCapacity)),
       {UpdateStatus::kNewer, 12, "MS", "V0105", "1.06", "V0106", "http://dl/ms.exe", ""}},
      {"too long, object cut by the buffer's end",
       kMouseRow,
       0x0105,
       Http::Response(std::string(kReplyCapacity - 10, ' ') + full),
       {}},
  };
  // Each case gets its own server, which answers one request.
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server(c.response);
    const UpdateInfo info =
        UpdateClient(server.Url("/api/"), kTestTimeouts).QueryUpdate(Row(c.row, c.version));
    EXPECT_EQ(info.status, c.expected.status);
    EXPECT_EQ(info.deviceId, c.expected.deviceId);
    EXPECT_EQ(info.name, c.expected.name);
    EXPECT_EQ(info.currentVersionText, c.expected.currentVersionText);
    EXPECT_EQ(info.versionName, c.expected.versionName);
    EXPECT_EQ(info.newVersionText, c.expected.newVersionText);
    EXPECT_EQ(info.downloadPath, c.expected.downloadPath);
    // A query never fills localFile.
    EXPECT_EQ(info.localFile, "");
  }
}

// Sending kReplyCapacity + 5000 bytes keeps kReplyCapacity - 1 of them and sets truncated, while
// reached stays true: a cut reply still counts as reaching the service.
TEST(UpdateReply, KeepsOneByteLessThanTheBufferOfALongReply) {
  LoopbackHttpServer server(LoopbackHttpServer::Response(std::string(kReplyCapacity + 5000, 'x')));
  const HttpReply reply = UpdateClient(server.Url("/api/"), kTestTimeouts).Post("a");
  EXPECT_TRUE(reply.reached) << reply.error;
  EXPECT_TRUE(reply.truncated);
  EXPECT_EQ(reply.body, std::string(kReplyCapacity - 1, 'x'));
}

// kHold keeps the connection open after the given bytes and kClose closes it, so both stalls and
// early closes must yield the no-link result.
TEST(UpdateReply, ServiceThatCannotBeReachedOrDoesNotAnswerInTimeIsNoLink) {
  using Http = LoopbackHttpServer;
  const std::string ok = Http::Response(R"({"name":"MS","version":"0106"})");
  struct Case {
    const char* what;
    std::string response;
    Http::After after;
  };
  const Case cases[] = {
      {"silent after the request", "", Http::After::kHold},
      {"stalls in the headers", "HTTP/1.1 200 OK\r\nContent-", Http::After::kHold},
      {"stalls in the body", ok.substr(0, ok.size() - 5), Http::After::kHold},
      {"closes in the body", ok.substr(0, ok.size() - 5), Http::After::kClose},
      {"closes without a word", "", Http::After::kClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Http server(c.response, c.after);
    const auto start = std::chrono::steady_clock::now();
    const UpdateInfo info =
        UpdateClient(server.Url("/api/"), kTestTimeouts).QueryUpdate(Row(kMouseRow, 0x0105));
    EXPECT_EQ(info.name, kNoLinkServer);
    EXPECT_EQ(info.status, UpdateStatus::kNone);
    // The transfer time-out of one second ends a stall, with the check's one-second step (and
    // well before the ceiling of all time-outs together, 4 s here).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  }

  // Neither a port that refuses connections nor an empty base needs a server to give
  // kNoLinkServer.
  const test::RefusingPort refused;
  for (const std::string& base : {refused.Url("/api/"), std::string()}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(UpdateClient(base, kTestTimeouts).QueryUpdate(Row(kAppRow, 100)).name, kNoLinkServer);
  }
}

// The answer decides what gets installed: a server that cannot prove who it is gets no request.
TEST(UpdateTls, ServerWithACertificateNobodyVouchesForIsNotTalkedTo) {
  // The server is up before the client connects. HandshakeResult waits for its thread, so the
  // alert text is final when it is read.
  test::SelfSignedTlsServer server;
  const UpdateInfo info =
      UpdateClient(server.Url("/api/"), kTestTimeouts).QueryUpdate(Row(kMouseRow, 0x0105));
  EXPECT_EQ(info.name, kNoLinkServer);
  EXPECT_NE(server.HandshakeResult().find("unknown ca"), std::string::npos)
      << server.HandshakeResult();
}

// A device version of 0 drops that device's row, and an application version of 0 drops the
// application row. Device positions map to table rows in order, and a fourth device adds nothing.
TEST(UpdateRows, EachKindGivesItsOwnRowAndTheApplicationTheLast) {
  struct Case {
    std::vector<uint16_t> devices;
    int32_t app;
    std::vector<std::pair<std::string, int32_t>> rows;  // modelName, currentVersion
  };
  const Case cases[] = {
      {{0x0105, 0x0120, 0x0101},
       100,
       {{"MS", 0x0105}, {"QX400-RGB", 0x0120}, {"NX12", 0x0101}, {"ZL3", 100}}},
      {{0, 0x0120}, 100, {{"QX400-RGB", 0x0120}, {"ZL3", 100}}},
      // The headset has no row of its own.
      {{0x0105, 0, 0, 0x0100}, 0, {{"MS", 0x0105}}},
      {{}, 2110, {{"ZL3", 2110}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, int32_t>> rows;
    for (const ProductVersionInfo& row : RowsToQuery(c.devices, c.app)) {
      rows.emplace_back(std::string(row.modelName), row.currentVersion);
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// Digits are concatenated as decimal and reading stops at the first non-digit ("3.2rc1" gives 32).
// "99.99.99.99.99" gives 9999999999, which exceeds int32_t, so the result is 0.
TEST(UpdateVersion, DottedVersionTextReadsAsDecimalNumber) {
  const std::pair<const char*, int32_t> cases[] = {
      {"1.0.3", 103}, {"2.1.10", 2110}, {"1.0.0.0", 1000},     {"", 0},
      {"beta", 0},    {"3.2rc1", 32},   {"99.99.99.99.99", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(VersionNumberFromText(text), number) << text;
  // The installed version must agree with parsing its own text, and it must be set.
  EXPECT_EQ(InstalledAppVersion(), VersionNumberFromText(InstalledAppVersionText()));
  EXPECT_GT(InstalledAppVersion(), 0);
}

TEST(UpdateSettings, CommandLineThenEnvironmentThenSettingsFileThenDefault) {
  // Points the settings file at a temporary home, so the user's real settings never take part.
  test::ScopedXdgHome home;
  // Clears any value inherited from the environment the tests run in.
  unsetenv(kUpdateServiceUrlVariable);
  const auto writeSettings = [](const std::string& text) {
    std::ofstream(SettingsFilePath(), std::ios::trunc) << text;
  };
  EXPECT_EQ(UpdateServiceUrl(), kDefaultUpdateServiceUrl);
  writeSettings(R"({"LANGUAGE":520,"updateServiceUrl":"http://stored/api/"})");
  EXPECT_EQ(UpdateServiceUrl(), "http://stored/api/");
  setenv(kUpdateServiceUrlVariable, "http://environment/api/", 1);
  EXPECT_EQ(UpdateServiceUrl(), "http://environment/api/");
  // An explicit argument wins even while the environment variable is set.
  EXPECT_EQ(UpdateServiceUrl("http://typed/api/"), "http://typed/api/");
  // Cleared again so that the loop below sees only the settings file.
  unsetenv(kUpdateServiceUrlVariable);

  // Malformed JSON, a value of the wrong type and a non-object document each fall back to the
  // default.
  for (const char* unusable : {"{ not json", R"({"updateServiceUrl":["x"]})", "[]"}) {
    writeSettings(unusable);
    EXPECT_EQ(UpdateServiceUrl(), kDefaultUpdateServiceUrl) << unusable;
  }
}

}  // namespace
}  // namespace skarvel::update
