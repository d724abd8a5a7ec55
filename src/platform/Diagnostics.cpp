/*
 * Sends diagnostic lines to one process-wide writer, guarded by a mutex; with no writer set, lines
 * are dropped. The writer comes from SKARVEL_DIAG ("stderr" or a file that is appended to), or it
 * is swapped for a while by ScopedDiagnosticSink, which restores the one it replaced. Frames are
 * shown as hex, 32 bytes per line.
 */
#include "platform/Diagnostics.h"

#include "platform/Hex.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace skarvel {
namespace {

// Function-local statics are created on first use, so logging works from any static initialiser.
std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

DiagnosticWriter& Sink() {
  static DiagnosticWriter writer;
  return writer;
}

}  // namespace

void DiagLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  // The writer runs under the lock, so lines from different threads never interleave.
  if (Sink()) Sink()(line);
}

bool DiagEnabled() {
  std::lock_guard<std::mutex> lock(SinkMutex());
  return static_cast<bool>(Sink());
}

std::string FormatFrameLine(const uint8_t* bytes, std::size_t length) {
  std::string line;
  const std::size_t count = length < 32 ? length : 32;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (i % 4 != 0) {
        line += ' ';
      } else {
        // Groups of four bytes are separated by three spaces up to byte 12 and by two after it:
        // byte 4, 8 and 12 get three, byte 16, 20, 24 and 28 get two.
        line += (i <= 12) ? "   " : "  ";
      }
    }
    hex::AppendByte(line, bytes[i]);
  }
  return line;
}

void DiagFrame(const uint8_t* frame, std::size_t length) {
  if (!DiagEnabled()) return;
  DiagLine(FormatFrameLine(frame, length));
  // The second line is also capped at 32 bytes, so bytes past 64 are not shown.
  if (length > 32) DiagLine(FormatFrameLine(frame + 32, length - 32));
}

void ConfigureDiagnosticsFromEnvironment() {
  const char* target = std::getenv("SKARVEL_DIAG");
  if (target == nullptr || *target == '\0') return;
  DiagnosticWriter writer;
  if (std::string_view(target) == "stderr") {
    writer = [](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
  } else {
    // The shared_ptr keeps the file open for as long as any copy of the writer exists, and closes
    // it with the last copy.
    std::shared_ptr<std::FILE> file(std::fopen(target, "a"), [](std::FILE* f) {
      if (f != nullptr) std::fclose(f);
    });
    // A file that cannot be opened leaves the current sink as it was.
    if (!file) return;
    writer = [file](std::string_view line) {
      std::fprintf(file.get(), "%.*s\n", static_cast<int>(line.size()), line.data());
      std::fflush(file.get());
    };
  }
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(writer);
}

ScopedDiagnosticSink::ScopedDiagnosticSink(DiagnosticWriter writer) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  // The replaced writer is kept so that nested scopes restore in reverse order.
  previous_ = std::move(Sink());
  Sink() = std::move(writer);
}

ScopedDiagnosticSink::~ScopedDiagnosticSink() {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(previous_);
}

}  // namespace skarvel
