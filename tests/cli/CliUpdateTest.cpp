// skarvelctl update-check against an update service on the loopback interface: which products
// are asked about, in which order, with which versions, and what is printed and returned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "update/UpdateClient.h"

namespace skarvel::cli::test {
namespace {

using sim::Attachment;
using skarvel::test::LoopbackHttpServer;

// Every request gets this same reply, a newer version whose version name, download path and device
// id the tests read back.
const std::string kNewer =
    R"({"name":"N","version":"0200","version_name":"2.0.0","path":"http://dl/x","device_id":3})";

// The form body of each request, without the terminating zero the client adds.
std::vector<std::string> Bodies(const std::vector<std::string>& requests) {
  std::vector<std::string> bodies;
  for (const std::string& request : requests) {
    // The body starts after the blank line that ends the HTTP headers, four bytes of CR LF CR LF.
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    EXPECT_EQ(body.back(), '\0');
    // Drops the trailing zero, which the line above has just checked.
    bodies.push_back(body.substr(0, body.size() - 1));
  }
  return bodies;
}

TEST(SkarvelctlUpdateCheck, AsksForEachCabledProductByItsKindThenForTheProgram) {
  // The program itself is always asked about last, under a fixed key, with the installed version.
  const std::string app =
      "app_key=DULVO_0_ALL_ZL3_1&version=" + std::to_string(update::InstalledAppVersion());
  struct Case {
    const char* what;
    std::vector<Attachment> plugged;
    std::vector<std::string> bodies;
  };
  // Expected bodies are in request order: whatever order devices were plugged in, the mouse (105),
  // keyboard (120) and mouse pad (101) are asked about in that fixed order.
  const Case cases[] = {
      {"mouse, keyboard and mouse pad by cable",
       {Attachment::MousePad, Attachment::KeyboardWired, Attachment::MouseWired},
       {"app_key=DULVO_1_TQ20M05C_MS_1&version=105",
        "app_key=DULVO_1_TQ20M04C_QX400-RGB_1&version=120",
        "app_key=DULVO_2_TQ20M02C_1_NX12_1&version=101", app}},
      // Through its receiver the keyboard reports no firmware version: it is not asked about.
      {"keyboard through its receiver",
       {Attachment::MouseWired, Attachment::KeyboardReceiver},
       {"app_key=DULVO_1_TQ20M05C_MS_1&version=105", app}},
      // The headset has no row: it is never asked about under the mouse pad's key.
      {"headset and mouse pad",
       {Attachment::Headset, Attachment::MousePad},
       {"app_key=DULVO_2_TQ20M02C_1_NX12_1&version=101", app}},
      {"headset alone", {Attachment::Headset}, {app}},
      {"nothing plugged", {}, {app}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skarvel::test::ScopedXdgHome home;
    ScopedDataDir data;
    sim::VirtualBus bus;
    for (Attachment a : c.plugged) bus.Plug(a);
    LoopbackHttpServer server(LoopbackHttpServer::Response(kNewer),
                              LoopbackHttpServer::After::kClose, static_cast<int>(c.bodies.size()));
    const CliRun run =
        CliOn(bus, {"--json", "--update-url=" + server.Url("/api/"), "update-check"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Bodies(server.Requests()), c.bodies);

    const auto lines = Lines(run.out);
    // Output has one line per request, with the program's line last.
    ASSERT_EQ(lines.size(), c.bodies.size()) << run.out;
    const Json::Value program = ParseJson(lines.back());
    EXPECT_EQ(program["product"].asString(), "AP");
    // These values come from kNewer, whose version 0200 has the version name 2.0.0.
    EXPECT_EQ(program["status"].asInt(), update::UpdateStatus::kNewer);
    EXPECT_EQ(program["newVersionText"].asString(), "2.0.0");
    EXPECT_EQ(program["downloadPath"].asString(), "http://dl/x");
    EXPECT_EQ(program["deviceId"].asInt(), 3);
  }
}

TEST(SkarvelctlUpdateCheck, TextNamesTheProductItsVersionAndTheOffer) {
  skarvel::test::ScopedXdgHome home;
  ScopedDataDir data;
  sim::VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  LoopbackHttpServer server(LoopbackHttpServer::Response(kNewer), LoopbackHttpServer::After::kClose,
                            2);
  const CliRun run = CliOn(bus, {"update-check", "--update-url=" + server.Url("/api/")});
  ASSERT_EQ(run.code, 0) << run.err;
  // The text form shows versions as V plus four digits, so 105 becomes V0105 and the offered 0200
  // becomes V0200, followed by the version name and the path.
  EXPECT_EQ(Lines(run.out).at(0), "MS V0105: newer version V0200 (2.0.0) at http://dl/x");
}

TEST(SkarvelctlUpdateCheck, UnreachableServiceIsReportedAndFails) {
  skarvel::test::ScopedXdgHome home;
  ScopedDataDir data;
  sim::VirtualBus bus;
  bus.Plug(Attachment::MouseWired);
  // Connections to this port are refused, so no request gets an answer.
  const skarvel::test::RefusingPort refused;
  const CliRun run = CliOn(bus, {"--json", "--update-url=" + refused.Url("/api/"), "update-check"});
  EXPECT_EQ(run.code, ExitCode::kFailed);
  const auto lines = Lines(run.out);
  // The mouse and the program each still get a JSON line naming kNoLinkServer, while the run fails
  // with kFailed and a message on stderr.
  ASSERT_EQ(lines.size(), 2u) << run.out;
  for (const std::string& line : lines) {
    EXPECT_EQ(ParseJson(line)["name"].asString(), update::kNoLinkServer) << line;
  }
  EXPECT_NE(run.err.find("cannot be reached"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace skarvel::cli::test
