// serve: the devices stay open as with watch, and RGB programs of the desktop drive their lighting
// through the lighting server (sdk/) until SIGINT or SIGTERM. One line says where it serves (or,
// when the address is taken, why it cannot), and one line each time a program takes the lighting
// or gives it back.
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>

#include "cli/SignalWatcher.h"
#include "cli/Verbs.h"
#include "sdk/SdkDevices.h"
#include "sdk/SdkSettings.h"

namespace skarvel::cli {

namespace {

// Each line goes out at once: a script reads them as they come.
void Say(Session& session, const Json::Value& json, const std::string& text) {
  if (session.json()) {
    session.out() << OneLineJson(json) << std::endl;
  } else {
    session.out() << text << std::endl;
  }
}

}  // namespace

int ServeVerb(Session& session) {
  const std::string address = sdk::SdkServerAddress(session.options().sdkAddress);
  sdk::SdkServer::Options serverOptions;
  if (!sdk::ParseServerAddress(address, serverOptions.host, serverOptions.port)) {
    return session.Fail(ExitCode::kUsage, "the lighting server's address '" + address +
                                              "' (sdkServerAddress in settings.json) is not "
                                              "HOST:PORT");
  }
  SignalWatcher signals;  // before any thread starts
  if (!signals.ok()) {
    return session.Fail(ExitCode::kFailed,
                        std::string("cannot wait for signals: ") + std::strerror(errno));
  }
  // The device list follows the manager's events from the first scan on.
  std::unique_ptr<sdk::SdkDevices> devices;
  const auto follow = [&devices](const DeviceManager::Event& event) {
    using Type = DeviceManager::Event::Type;
    if (devices && (event.type == Type::kItemShown || event.type == Type::kItemHidden ||
                    event.type == Type::kLinkSwitched)) {
      devices->Refresh();
    }
  };
  std::string error;
  if (!session.StartDevices(error, follow)) return session.Fail(ExitCode::kFailed, error);

  std::unique_ptr<sdk::SdkServer> server;
  sdk::SdkDevices::Options options;
  options.blockArgs = BlockArgs(session);
  options.onListChanged = [&server] {
    if (server) server->DeviceListChanged();
  };
  options.onControlChanged = [&session](bool drives) {
    Json::Value v(Json::objectValue);
    v["event"] = drives ? "taken" : "given-back";
    Say(session, v,
        drives ? "a program drives the lighting" : "the lighting is the devices' own again");
  };
  devices = std::make_unique<sdk::SdkDevices>(session.devices(), session.loop(), options);
  devices->Refresh();
  server = std::make_unique<sdk::SdkServer>(*devices, serverOptions);
  if (!server->Start(error)) {
    server.reset();
    devices.reset();
    session.StopDevices();
    return session.Fail(ExitCode::kFailed, "the lighting server cannot start: " + error);
  }
  const std::string where = serverOptions.host + ":" + std::to_string(server->Port());
  Json::Value ready(Json::objectValue);
  ready["event"] = "serving";
  ready["address"] = where;
  ready["controllers"] = static_cast<Json::UInt64>(devices->ControllerCount());
  Say(session, ready,
      "serving the lighting of " + std::to_string(devices->ControllerCount()) +
          " device(s) on " + where + " to OpenRGB SDK clients; Ctrl-C ends");

  EventLoop& loop = session.loop();
  signals.Start([&loop] { loop.Quit(); });
  loop.RunUntil([&signals] { return signals.signal() != 0; });
  // The server first (it calls into the devices' side), then the devices' side, then the devices.
  server.reset();
  devices.reset();
  session.StopDevices();
  signals.Stop();
  const int signo = signals.signal();
  Json::Value v(Json::objectValue);
  v["event"] = "stopped";
  v["signal"] = signo == SIGTERM ? "SIGTERM" : "SIGINT";
  Say(session, v, std::string("stopped (") + (signo == SIGTERM ? "SIGTERM" : "SIGINT") + ")");
  return ExitCode::kOk;
}

}  // namespace skarvel::cli
