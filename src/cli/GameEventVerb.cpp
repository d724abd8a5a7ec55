// game-event: a game event sent to the running window, as a game integration sends it.
#include <json/json.h>

#include <ostream>
#include <string>

#include "cli/CliSession.h"
#include "cli/Verbs.h"
#include "cli/WindowBus.h"
#include "lighting/GameEvent.h"
#include "platform/Hex.h"

namespace skarvel::cli {

int GameEventVerb(const GlobalOptions& options, const std::vector<std::string>& words,
                  std::ostream& out, std::ostream& err) {
  // fail writes the error line and returns the given code. usage adds the verb's usage text and
  // returns kUsage.
  const auto fail = [&err](int code, const std::string& message) {
    err << ErrorLine(message);
    return code;
  };
  const auto usage = [&fail](const std::string& problem) {
    return fail(ExitCode::kUsage,
                problem + " (usage: skarvelctl game-event " + kGameEventUsage + ")");
  };
  // words[0] is the verb itself, so four words mean kind, mode and value.
  if (words.size() != 4) return usage("'game-event' takes three arguments");
  const std::string& kind = words[1];
  long long mode = 0;
  long long value = 0;
  if (!ParseNumber(words[2], mode))
    return usage("the mode must be a number, not '" + words[2] + "'");
  if (!ParseNumber(words[3], value)) {
    return usage("the value must be a number, not '" + words[3] + "'");
  }
  // Only an event that CheckGameEvent lets through is converted and sent. Its message becomes the
  // usage problem.
  if (const auto problem = CheckGameEvent(kind, mode, value)) return usage(problem->message);

  // The value is sent as a 32-bit word, and the JSON reports this word, not the number as typed.
  const int32_t word = GameEventWord(value);
  const WindowAnswer answer = SendGameEvent(kind, static_cast<int>(mode), word);
  // Only kDone falls through to the output. A refusal shows the window's own message, and no
  // window or a failed send is reported as not sent.
  switch (answer.outcome) {
    case WindowAnswer::Outcome::kDone:
      break;
    case WindowAnswer::Outcome::kRefused:
      return fail(ExitCode::kFailed, "the window refused the game event: " + answer.message);
    case WindowAnswer::Outcome::kNoWindow:
    case WindowAnswer::Outcome::kFailed:
      return fail(ExitCode::kFailed, "game event not sent: " + answer.message);
  }
  if (options.json) {
    Json::Value result(Json::objectValue);
    result["verb"] = "game-event";
    result["event"] = kind;
    result["mode"] = static_cast<Json::Int>(mode);
    result["value"] = word;
    result["sent"] = true;
    out << OneLineJson(result) << '\n';
  } else {
    // Four record bytes read best in hexadecimal, a light mode in decimal.
    const std::string shown = mode == kGameEventModeBytes
                                  ? "0x" + hex::Format(static_cast<uint32_t>(word), 8)
                                  : std::to_string(value);
    out << "game event '" << kind << "' sent to the window (mode " << mode << ", value " << shown
        << ")\n";
  }
  return ExitCode::kOk;
}

}  // namespace skarvel::cli
