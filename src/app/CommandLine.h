// skarvel's command line: its own options, and the ones Qt takes for itself (-platform, -style,
// -display, ...), which are accepted and left to QApplication.
//
//   skarvel [--demo[=STATE_FILE]] [--screen=WIDTHxHEIGHT] [--sdk=HOST:PORT] [--help]
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace skarvel::app {

struct CommandLine {
  bool demo = false;
  QString demoState;            // empty: the virtual devices start from the factory state
  std::optional<QSize> screen;  // the screen size to take, instead of the real one
  std::string sdkAddress;       // where the lighting server listens; empty: the settings'
  bool platformGiven = false;   // Qt was told its platform (-platform offscreen, ...)
  bool showHelp = false;
  QString error;  // empty: the line is good
  QString helpText;
};

// `arguments` as main received them, the program's name first.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace skarvel::app
