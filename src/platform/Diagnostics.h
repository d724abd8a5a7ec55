// The diagnostics sink: the one place where the program's diagnostic lines go.
//
// It is silent unless the environment variable SKARVEL_DIAG names "stderr" or a file path, read
// once by ConfigureDiagnosticsFromEnvironment(). Tests install a capturing sink with
// ScopedDiagnosticSink. Lines may come from any thread; the sink serialises them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace skarvel {

using DiagnosticWriter = std::function<void(std::string_view line)>;

// Writes one diagnostic line (without its line end) to the installed sink, if any.
void DiagLine(std::string_view line);

// True when a sink is installed; callers skip building costly lines (frame dumps) otherwise.
bool DiagEnabled();

// Writes a frame dump: 64 bytes as two lines of 32, in groups of four ("%02x" each), with three
// blanks between the first four groups and two between the rest.
void DiagFrame(const uint8_t* frame, std::size_t length);

// Formats the first 32 bytes of `bytes` (fewer when shorter) as one dump line; exposed for tests.
std::string FormatFrameLine(const uint8_t* bytes, std::size_t length);

// Installs the sink named by SKARVEL_DIAG ("stderr", or a file that lines are appended to).
void ConfigureDiagnosticsFromEnvironment();

// Replaces the sink for the lifetime of the object and restores the previous one afterwards.
class ScopedDiagnosticSink {
 public:
  explicit ScopedDiagnosticSink(DiagnosticWriter writer);
  ~ScopedDiagnosticSink();
  ScopedDiagnosticSink(const ScopedDiagnosticSink&) = delete;
  ScopedDiagnosticSink& operator=(const ScopedDiagnosticSink&) = delete;

 private:
  DiagnosticWriter previous_;
};

}  // namespace skarvel
