// The --trace file: one line per report, "TX" or "RX", a space, then the report's bytes as
// two-digit lower-case hex separated by single spaces.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "hid/HidBackend.h"

namespace skarvel::cli {

class TraceFile : public hid::ReportTrace {
 public:
  // Opens the file for appending; ok() tells whether that worked.
  explicit TraceFile(const std::string& path);
  ~TraceFile() override;
  bool ok() const { return file_ != nullptr; }

  void OnReport(bool sent, const uint8_t* report, std::size_t length) override;

  // The line written for one report, without the line end.
  static std::string FormatLine(bool sent, const uint8_t* report, std::size_t length);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

}  // namespace skarvel::cli
