// watch: the devices stay open with all their threads running, as in the window, and every event
// of the device manager is printed as one line until SIGINT or SIGTERM ends it cleanly.
//
// The two signals are blocked before the first thread starts, so no thread is interrupted by
// them; a watcher thread takes them from a signalfd and asks the event loop to quit, after which
// every thread is stopped in order.
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>

#include "cli/SignalWatcher.h"
#include "cli/Verbs.h"

namespace skarvel::cli {
namespace {

using Event = DeviceManager::Event;

// Receiver type codes are reported as receiver links; every other type code counts as wired.
const char* LinkOf(const DeviceCatalogEntry& entry) {
  return IsReceiverTypeCode(entry.typeCode) ? "receiver" : "wired";
}

const char* RoleOf(const DeviceCatalogEntry& entry) {
  return entry.role == InterfaceRole::Primary ? "primary" : "secondary";
}

// Turns each device-manager event into both a JSON object and a text line and prints whichever the
// session asks for; it keeps only a reference, so the session must outlive it.
class EventPrinter {
 public:
  explicit EventPrinter(Session& session) : session_(session) {}

  void operator()(const Event& event) {
    Json::Value v(Json::objectValue);
    std::ostringstream text;
    const DeviceCatalogEntry& entry = event.entry;
    // An event that carries a device takes the kind from the manager's item; one without a device
    // falls back to the catalog entry's type code.
    const std::string kind = event.device != nullptr
                                 ? KindWord(session_.devices().KindAt(event.item))
                                 : KindWordOfTypeCode(entry.typeCode);
    v["kind"] = kind;
    switch (event.type) {
      case Event::Type::kInterfaceArrived:
      case Event::Type::kInterfaceLost: {
        const bool arrived = event.type == Event::Type::kInterfaceArrived;
        v["event"] = arrived ? "arrived" : "lost";
        v["link"] = LinkOf(entry);
        v["role"] = RoleOf(entry);
        v["slot"] = event.slot;
        // The path is given only for arrivals, in both forms; a lost interface is reported without
        // it.
        if (arrived) v["path"] = entry.path;
        text << (arrived ? "arrived " : "lost ") << kind << ' ' << LinkOf(entry) << ' '
             << RoleOf(entry) << " slot " << event.slot;
        if (arrived) text << ' ' << entry.path;
        break;
      }
      case Event::Type::kItemShown:
        v["event"] = "connected";
        v["connection"] = event.wireless ? "wireless" : "wired";
        text << "connected " << kind << ' ' << (event.wireless ? "wireless" : "wired");
        break;
      case Event::Type::kItemHidden:
        v["event"] = "disconnected";
        text << "disconnected " << kind;
        break;
      case Event::Type::kLinkSwitched:
        v["event"] = "switched";
        v["connection"] = event.wireless ? "wireless" : "wired";
        text << "switched " << kind << " to " << (event.wireless ? "wireless" : "wired");
        break;
      case Event::Type::kStatus: {
        const auto& b = event.status;
        v["event"] = "status";
        // The battery byte goes into the JSON as a number and into the text through int{}, so the
        // stream prints digits rather than a character.
        v["battery"] = b[StatusByte::kBattery];
        v["power"] = PowerText(b[StatusByte::kPower]);
        v["link"] = b[StatusByte::kLink] != 0 ? "wireless" : "wired";
        text << "status " << kind << ": battery " << int{b[StatusByte::kBattery]} << "%, "
             << PowerText(b[StatusByte::kPower]) << ", "
             << (b[StatusByte::kLink] != 0 ? "wireless" : "wired");
        break;
      }
      case Event::Type::kResyncRequested:
        v["event"] = "notification";
        text << "notification " << kind << ": asks to be read again";
        break;
      case Event::Type::kReadBack:
      case Event::Type::kDeviceChanged: {
        const bool read = event.type == Event::Type::kReadBack;
        // The device is described only while the manager still finds an item for it (ItemOf >= 0);
        // otherwise an empty view is printed, giving an empty settings value and summary.
        const DeviceSettingsView settings =
            session_.devices().ItemOf(event.device) >= 0
                ? DescribeDevice(session_, ConnectedDevice{event.item, event.device,
                                                           session_.devices().KindAt(event.item)})
                : DeviceSettingsView{};
        v["event"] = read ? "read" : "changed";
        v["settings"] = settings.json;
        text << (read ? "read " : "changed ") << settings.summary;
        break;
      }
      case Event::Type::kProfileNumber:
        v["event"] = "profile";
        v["profile"] = static_cast<Json::Int64>(event.value);
        text << "profile " << kind << ": " << event.value;
        break;
      case Event::Type::kSelectorChanged:
      case Event::Type::kPageBuilt:
        // The window's own business; shown and hidden already tell a script.
        return;
      // Counts the items visible at this moment, e.g. three items with two visible give "ready: 2
      // device(s) connected"; the kind member is removed because this event concerns no single
      // device.
      case Event::Type::kActivated: {
        int connected = 0;
        for (int i = 0; i < session_.devices().ItemCount(); ++i) {
          connected += session_.devices().ItemVisible(i) ? 1 : 0;
        }
        v.removeMember("kind");
        v["event"] = "ready";
        v["connected"] = connected;
        text << "ready: " << connected << " device(s) connected; Ctrl-C ends";
        break;
      }
    }
    // Each event is one line at once: a script reads them as they come.
    if (session_.json()) {
      session_.out() << OneLineJson(v) << std::endl;
    } else {
      session_.out() << text.str() << std::endl;
    }
  }

 private:
  Session& session_;
};

}  // namespace

// The order matters: the watcher blocks the signals before StartDevices starts threads, so they
// inherit the mask; the loop runs until a signal is recorded; the devices stop before the watcher
// is joined, and either signal gives ExitCode::kOk.
int WatchVerb(Session& session, const std::vector<std::string>&) {
  SignalWatcher signals;  // before any thread starts
  if (!signals.ok()) {
    return session.Fail(ExitCode::kFailed,
                        std::string("cannot wait for signals: ") + std::strerror(errno));
  }
  std::string error;
  EventPrinter printer(session);
  if (!session.StartDevices(error, [&printer](const Event& event) { printer(event); })) {
    return session.Fail(ExitCode::kFailed, error);
  }
  EventLoop& loop = session.loop();
  // The callback runs on the watcher's thread and only asks the loop to quit; the predicate reads
  // the signal the watcher stored before calling it.
  signals.Start([&loop] { loop.Quit(); });
  loop.RunUntil([&signals] { return signals.signal() != 0; });
  session.StopDevices();
  signals.Stop();
  const int signo = signals.signal();
  Json::Value v(Json::objectValue);
  v["event"] = "stopped";
  // Anything other than SIGTERM is reported as SIGINT, since the watcher blocks and reads only
  // those two.
  v["signal"] = signo == SIGTERM ? "SIGTERM" : "SIGINT";
  session.Print(v, std::string("stopped (") + (signo == SIGTERM ? "SIGTERM" : "SIGINT") + ")\n");
  // Flushed here because this last line goes through Print and is not followed by std::endl as the
  // event lines are.
  session.out().flush();
  return ExitCode::kOk;
}

}  // namespace skarvel::cli
