/*
 * Appends one text line per HID report to a file opened for appending. Each line is built before
 * the lock is taken, then written and flushed under it, so reports from several threads never
 * interleave within a line.
 */
#include "cli/TraceFile.h"

#include "platform/Hex.h"

namespace skarvel::cli {

TraceFile::TraceFile(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

TraceFile::~TraceFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string TraceFile::FormatLine(bool sent, const uint8_t* report, std::size_t length) {
  std::string line = sent ? "TX" : "RX";
  if (length > 0) line += ' ' + hex::FormatBytes({report, length}, " ");
  return line;
}

void TraceFile::OnReport(bool sent, const uint8_t* report, std::size_t length) {
  const std::string line = FormatLine(sent, report, length);
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) return;
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace skarvel::cli
