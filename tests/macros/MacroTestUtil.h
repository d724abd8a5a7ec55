// Small helpers shared by the macro tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "macros/MacroEvent.h"

namespace skarvel::test {

// Builds a MacroEvent field by field; the delay defaults to 0 when not given.
inline MacroEvent Event(MacroAction action, uint8_t button, uint8_t type, uint16_t delay = 0) {
  MacroEvent e;
  e.action = action;
  e.button = button;
  e.type = type;
  e.delay = delay;
  return e;
}

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes raw bytes, replacing any old content. The temporary stream closes at the end of the
// statement, so the file is complete on return.
inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace skarvel::test
