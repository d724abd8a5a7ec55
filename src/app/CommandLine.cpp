/*
 * Turns main's arguments into a CommandLine with QCommandLineParser. Besides skarvel's own
 * options, every option Qt's application classes read is registered hidden, so those parse without
 * error and stay for QApplication. Before parsing, --demo=FILE is split into two words the parser
 * understands. After parsing, the checks run in order, and the first failure stops with its text
 * in error, leaving later fields at their defaults. The help text is filled in before parsing, so
 * it is there even for a line that fails.
 */
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include "sdk/SdkServer.h"

namespace skarvel::app {
namespace {

// The options QGuiApplication and QApplication read from the command line: those that take a
// value, and those that do not.
const char* const kQtValueOptions[] = {
    "platform",      "platformpluginpath",
    "platformtheme", "plugin",
    "qmljsdebugger", "qwindowgeometry",
    "qwindowicon",   "qwindowtitle",
    "session",       "display",
    "geometry",      "style",
    "stylesheet",    "name",
    "title",
};
// Registered without a value, so "-sync" never takes the word after it.
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("The configuration centre of the Skarvel QX400-RGB devices."));
  // "-platform offscreen" is one option with its value, as Qt reads it.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this text."));
  // --demo takes an optional state file; QCommandLineParser has no optional values, so
  // "--demo=FILE" is read as --demo and --demo-state=FILE.
  const QCommandLineOption demo(
      QStringLiteral("demo"),
      QStringLiteral("Use the built-in virtual devices; --demo=STATE_FILE keeps their memory in "
                     "STATE_FILE between runs."));
  // Hidden and without a description: it is reached through the rewrite of --demo=FILE below.
  QCommandLineOption demoState(QStringLiteral("demo-state"), QString(), QStringLiteral("FILE"));
  demoState.setFlags(QCommandLineOption::HiddenFromHelp);
  const QCommandLineOption screen(
      QStringLiteral("screen"),
      QStringLiteral("Take the screen as WIDTHxHEIGHT (its scaling and profile blocks)."),
      QStringLiteral("WIDTHxHEIGHT"));
  const QCommandLineOption sdkAddress(
      QStringLiteral("sdk"),
      QStringLiteral("Where the lighting server listens when it is switched on in the settings "
                     "(else the settings' address, else 127.0.0.1:6742)."),
      QStringLiteral("HOST:PORT"));
  parser.addOption(help);
  parser.addOption(demo);
  parser.addOption(sdkAddress);
  parser.addOption(demoState);
  parser.addOption(screen);
  for (const char* name : kQtValueOptions) {
    // Given a value so that "-platform offscreen" takes its next word; otherwise the value would
    // be left over as a positional argument and refused.
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : kQtFlagOptions) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  QStringList words;
  for (const QString& argument : arguments) {
    // mid(7) drops the seven characters of "--demo=": "--demo=state.json" becomes "--demo" and
    // "--demo-state=state.json", and "--demo=" alone gives an empty state file.
    if (argument.startsWith(QLatin1String("--demo="))) {
      words << QStringLiteral("--demo") << QStringLiteral("--demo-state=") + argument.mid(7);
    } else {
      words << argument;
    }
  }

  CommandLine line;
  // The usage line names the program as people start it, whatever Qt knows of the process.
  line.helpText = parser.helpText();
  // Only the first line, up to its first newline, is replaced.
  line.helpText.replace(
      0, line.helpText.indexOf('\n'),
      QStringLiteral("Usage: skarvel [--demo[=STATE_FILE]] [--screen=WIDTHxHEIGHT] [--sdk=HOST:PORT]"));
  if (!parser.parse(words)) {
    line.error = parser.errorText();
    return line;
  }
  // parse takes the first word as the program's name, so any positional left over is a word no
  // option claimed.
  if (!parser.positionalArguments().isEmpty()) {
    line.error = QStringLiteral("unknown argument '%1'").arg(parser.positionalArguments().first());
    return line;
  }
  line.showHelp = parser.isSet(help);
  line.demo = parser.isSet(demo);
  line.demoState = parser.value(demoState);
  line.platformGiven = parser.isSet(QStringLiteral("platform"));
  if (parser.isSet(screen)) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = form.match(parser.value(screen));
    // A form mismatch gives zero for both, so one check refuses "1920X1080" and "0x1080" alike;
    // "1920x1080" gives 1920 and 1080.
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (width <= 0 || height <= 0) {
      line.error = QStringLiteral("--screen takes WIDTHxHEIGHT, for example 1920x1080");
      return line;
    }
    line.screen = QSize(width, height);
  }
  if (parser.isSet(sdkAddress)) {
    line.sdkAddress = parser.value(sdkAddress).toStdString();
    std::string host;
    uint16_t port = 0;
    // The address is kept as typed; the parsed host and port only validate it.
    if (!sdk::ParseServerAddress(line.sdkAddress, host, port)) {
      line.error = QStringLiteral("--sdk takes HOST:PORT with an IPv4 address, for example "
                                  "127.0.0.1:6742");
      return line;
    }
  }
  return line;
}

}  // namespace skarvel::app
