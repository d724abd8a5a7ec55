// Downloads of update files from a real HTTP server on the loopback interface: a whole file with
// its progress, the rest of a part an earlier attempt left, a server that sends the whole file
// again, and a file the server does not have.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "update/Download.h"

namespace skarvel::update {
namespace {

using test::LoopbackHttpServer;
using namespace std::chrono_literals;

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Reply(const std::string& status, const std::string& body,
                  const std::string& more = {}) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/octet-stream\r\n" + more + "\r\n" + body;
}

TEST(UpdateDownload, EndsWithTheWholeFileWhateverAnEarlierAttemptLeft) {
  std::string whole;
  for (int i = 0; i < 50000; ++i) whole += static_cast<char>('a' + i % 26);
  const std::string firstPart = whole.substr(0, 20000);
  struct Case {
    const char* what;
    std::string part;   // left by an earlier attempt
    std::string reply;  // the server's
    std::string range;  // asked of the server, empty: nothing
  };
  const Case cases[] = {
      {"a new download", "", Reply("200 OK", whole), ""},
      {"the rest of a part", firstPart,
       Reply("206 Partial Content", whole.substr(20000), "Content-Range: bytes 20000-49999/50000\r\n"),
       "Range: bytes=20000-"},
      {"a server sending all again", firstPart, Reply("200 OK", whole), "Range: bytes=20000-"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::filesystem::path file = dir / "UpdateData" / "mouse.bin";
    if (!c.part.empty()) {
      std::filesystem::create_directories(file.parent_path());
      Write(file.string() + ".part", c.part);
    }
    // A server sending all again is asked twice: for the rest, then for the whole.
    LoopbackHttpServer server(c.reply, LoopbackHttpServer::After::kClose,
                              c.range.empty() || c.reply.rfind("HTTP/1.1 206", 0) == 0 ? 1 : 2);
    std::vector<int> percents;
    const DownloadResult result = DownloadFile(
        server.Url("/files/mouse.bin"), file.string(), [&](int p) { percents.push_back(p); },
        {2000ms, 1000ms});
    ASSERT_TRUE(result.ok) << c.what << ": " << result.error;
    EXPECT_EQ(Contents(file), whole) << c.what;
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part")) << c.what;
    ASSERT_FALSE(percents.empty()) << c.what;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << c.what;
    EXPECT_EQ(percents.back(), 100) << c.what;
    const std::string request = server.Request();
    EXPECT_EQ(request.rfind("GET /files/mouse.bin HTTP/1.1\r\n", 0), 0U) << request;
    if (c.range.empty()) {
      EXPECT_EQ(request.find("Range:"), std::string::npos) << c.what;
    } else {
      EXPECT_NE(request.find(c.range + "\r\n"), std::string::npos) << c.what << '\n' << request;
    }
  }
}

TEST(UpdateDownload, AFileTheServerDoesNotHaveLeavesNoFile) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "missing.bin";
  LoopbackHttpServer server(Reply("404 Not Found", "no such file"));
  const DownloadResult result = DownloadFile(server.Url("/missing.bin"), file.string(), {},
                                             {2000ms, 1000ms});
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_NE(Contents(file.string() + ".part"), "no such file") << "an error page is not kept";
}

}  // namespace
}  // namespace skarvel::update
