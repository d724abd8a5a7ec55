// The device side lies: every input report the virtual devices send, and every report descriptor
// they give, can be changed by the fuzz input before the HID layer and the device objects see it.
// A short sequence of skarvelctl verbs runs over that bus through the entry the command-line tests
// use (RunCliOnBus), in a scratch home made afresh for every input.
//
// Input: a byte of attachments to plug (one bit each), a byte giving the number of verbs (1-4),
// one byte per verb (an index into kVerbs; the high bit adds --json), then the mutation stream
// that the handles consume report by report (MutatingHandle). A stream of zero bytes, or one that
// has run out, changes nothing.
//
// What must hold: no crash, no undefined behaviour, no leak, no hang (libFuzzer's -timeout), an
// exit code of the documented ones, no file written outside the scratch home, and the files
// written there read back (CheckWrittenFiles).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cli/Cli.h"
#include "hid/HidBackend.h"
#include "sim/VirtualBus.h"

namespace skarvel::fuzz {
namespace {

// The virtual devices answer inside the write, so a reply that is not there after this long never
// comes: waiting the protocol's full second for a reply the mutation dropped would only slow
// the fuzzer down.
constexpr int kReplyWaitMs = 10;
constexpr std::size_t kMaxVerbs = 4;

const std::vector<std::vector<std::string>> kVerbs = {
    {"list"},
    {"mouse", "read"},
    {"keyboard", "read"},
    {"mousepad", "read"},
    {"headset", "read"},
    {"mouse", "status"},
    {"keyboard", "status"},
    {"mouse", "light", "mode=2", "brightness=3", "colour=ff8000"},
    {"keyboard", "light", "mode=1", "speed=2", "direction=1"},
    {"mousepad", "light", "mode=1", "colour=00ff40"},
    {"headset", "light", "mode=1", "brightness=2"},
    {"mouse", "apply"},
    {"keyboard", "apply"},
    {"mouse", "dpi", "1", "1600"},
    {"mouse", "rate", "2"},
    {"mouse", "recoil", "write"},
    {"keyboard", "macro", "write"},
    {"keyboard", "key-colour", "0", "5", "ff0000"},
    {"keyboard", "option", "winlock", "on"},
    {"headset", "mic", "volume", "40"},
    {"mouse", "profile", "add"},
    {"keyboard", "factory-reset"},
};

// The fuzz input's mutation stream, shared by every handle of the bus (the device objects read
// from several threads).
class MutationStream {
 public:
  explicit MutationStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Changes one received report in place; returns its new length (0: the report is lost).
  int MutateReport(uint8_t* report, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (length <= 0 || !More()) return length;
    const uint8_t op = Next();
    switch (op % 8) {
      case 4: {  // one byte changed
        const std::size_t at = Next() % static_cast<std::size_t>(length);
        report[at] ^= Next();
        return length;
      }
      case 5: {  // one byte set
        const std::size_t at = Next() % static_cast<std::size_t>(length);
        report[at] = Next();
        return length;
      }
      case 6:  // cut short
        return Next() % length;
      case 7:
        if (op == 0xFF) {  // the report after its ID replaced
          for (int i = 1; i < length && More(); ++i) report[i] = Next();
          return length;
        }
        return 0;  // lost
      default:
        return length;
    }
  }

  // Changes a report descriptor now and then (one time in sixteen).
  void MutateDescriptor(std::vector<uint8_t>& descriptor) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (descriptor.empty() || !More() || Next() % 16 != 15) return;
    const int changes = 1 + Next() % 4;
    for (int i = 0; i < changes && More(); ++i) {
      const uint8_t how = Next();
      const std::size_t at = Next() % descriptor.size();
      if (how % 4 == 0) {
        descriptor.resize(at);  // cut short
        if (descriptor.empty()) return;
      } else {
        descriptor[at] = Next();
      }
    }
  }

 private:
  bool More() const { return next_ < bytes_.size(); }
  uint8_t Next() { return More() ? bytes_[next_++] : 0; }

  std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  std::size_t next_ = 0;
};

class MutatingHandle : public hid::HidHandle {
 public:
  MutatingHandle(std::unique_ptr<hid::HidHandle> inner, std::shared_ptr<MutationStream> stream)
      : inner_(std::move(inner)), stream_(std::move(stream)) {}

  hid::HidAttributes Attributes() const override { return inner_->Attributes(); }
  std::vector<uint8_t> ReportDescriptor() const override {
    std::vector<uint8_t> descriptor = inner_->ReportDescriptor();
    stream_->MutateDescriptor(descriptor);
    return descriptor;
  }
  int Read(uint8_t* buffer, std::size_t length, int timeoutMs) override {
    const int wait = timeoutMs < 0 ? timeoutMs : std::min(timeoutMs, kReplyWaitMs);
    const int n = inner_->Read(buffer, length, wait);
    if (n <= 0) return n;
    const int kept = stream_->MutateReport(buffer, n);
    return kept > 0 ? kept : hid::kTimedOut;
  }
  int Write(const uint8_t* buffer, std::size_t length, int timeoutMs) override {
    return inner_->Write(buffer, length, timeoutMs);
  }
  bool SendOutputReport(const uint8_t* buffer, std::size_t length) override {
    return inner_->SendOutputReport(buffer, length);
  }
  void Cancel() override { inner_->Cancel(); }

 private:
  std::unique_ptr<hid::HidHandle> inner_;
  std::shared_ptr<MutationStream> stream_;
};

// The virtual devices with the fuzz input between them and the host.
class MutatingBus : public sim::VirtualBus {
 public:
  explicit MutatingBus(std::shared_ptr<MutationStream> stream) : stream_(std::move(stream)) {}

  std::unique_ptr<hid::HidHandle> Open(const std::string& path,
                                       const hid::OpenOptions& options) override {
    std::unique_ptr<hid::HidHandle> inner = VirtualBus::Open(path, options);
    if (!inner) return nullptr;
    return std::make_unique<MutatingHandle>(std::move(inner), stream_);
  }

 private:
  std::shared_ptr<MutationStream> stream_;
};

}  // namespace
}  // namespace skarvel::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skarvel::fuzz::Setup(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace skarvel;
  using namespace skarvel::fuzz;
  std::size_t at = 0;
  const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const uint8_t plugged = next();
  const std::size_t verbCount = 1 + next() % kMaxVerbs;
  std::vector<std::vector<std::string>> lines;
  for (std::size_t i = 0; i < verbCount; ++i) {
    const uint8_t choice = next();
    std::vector<std::string> line = kVerbs[(choice & 0x7F) % kVerbs.size()];
    if (choice & 0x80) line.insert(line.begin(), "--json");
    lines.push_back(std::move(line));
  }
  auto stream = std::make_shared<MutationStream>(std::vector<uint8_t>(data + at, data + size));

  ResetHome();
  {
    MutatingBus bus(stream);
    for (int i = 0; i < static_cast<int>(sim::kAllAttachments.size()); ++i) {
      if (plugged & (1u << i)) bus.Plug(sim::kAllAttachments[static_cast<std::size_t>(i)]);
    }
    const WatchedRun watched;
    for (const std::vector<std::string>& line : lines) {
      std::ostringstream out, err;
      const int code = cli::RunCliOnBus(bus, line, out, err);
      ShowRun(line, code, out.str(), err.str());
      SKARVEL_FUZZ_CHECK(code >= cli::ExitCode::kOk && code <= cli::ExitCode::kNotConnected,
                         "skarvelctl " + line.back() + " ended with exit code " +
                             std::to_string(code));
    }
  }
  CheckWrittenFiles({});
  return 0;
}
