// skarvel: the configuration centre's window.
//
//   skarvel [--demo[=STATE]] [--screen=WxH]
//
// --demo runs with the built-in virtual devices (STATE: a file keeping their memory between runs);
// --screen makes the window take the screen as that size (for trying the scaling).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QApplication>
#include <QFontDatabase>
#include <QSocketNotifier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/CompanionBus.h"
#include "app/FontResource.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/SleepWatcher.h"
#include "audio/AudioConfLibFactory.h"
#include "audio/EmulatedAudioConfLib.h"
#include "devices/manager/DeviceFactory.h"
#include "hid/LinuxHidBackend.h"
#include "platform/DataPaths.h"
#include "platform/Diagnostics.h"
#include "sim/DemoState.h"
#include "sim/VirtualBus.h"

namespace {

// SIGINT and SIGTERM end the program as the tray menu's "exit" does: every thread stopped in
// order. The handler only writes to a pipe; Qt's loop reads it.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void EndOnSignals(QObject* context, const std::function<void()>& end) {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [end] {
    char buffer[16];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    end();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Qt's own warnings go where every other diagnostic line goes (silent unless SKARVEL_DIAG asks).
void QtMessagesToDiagnostics(QtMsgType type, const QMessageLogContext&, const QString& message) {
  skarvel::DiagLine("qt: " + message.toStdString());
  if (type == QtFatalMsg) std::abort();
}

bool HasDisplay(bool platformGiven) {
  if (platformGiven) return true;  // -platform offscreen, vnc, ...
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return true;  // offscreen, vnc, ...
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  skarvel::ConfigureDiagnosticsFromEnvironment();
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const skarvel::app::CommandLine args = skarvel::app::ParseCommandLine(arguments);
  if (!args.error.isEmpty()) {
    std::fprintf(stderr, "skarvel: %s (see skarvel --help)\n", qPrintable(args.error));
    return 2;
  }
  if (args.showHelp) {
    std::fputs(qPrintable(args.helpText), stdout);
    return 0;
  }
  if (!HasDisplay(args.platformGiven)) {
    std::fprintf(stderr,
                 "skarvel: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are "
                 "unset); skarvelctl works without one\n");
    return 1;
  }

  qInstallMessageHandler(QtMessagesToDiagnostics);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Skarvel QX400-RGB"));
  QApplication::setQuitOnLastWindowClosed(false);

  // The Latin font first, before any window exists; the large ones (Chinese, Thai) when a
  // language that uses them is chosen. A missing font changes nothing else.
  skarvel::app::ProgramFonts fonts(QString::fromStdString(skarvel::ProgramDataDir()));
  fonts.LoadFace(skarvel::app::kLatinFace);

  skarvel::app::SingleInstance instance;
  if (!instance.TryBecomePrimary()) {
    skarvel::app::SingleInstance::AskPrimaryToActivate();
    return 0;
  }

  std::unique_ptr<skarvel::sim::VirtualBus> bus;
  std::unique_ptr<skarvel::hid::LinuxHidBackend> hidraw;
  skarvel::hid::HidBackend* backend = nullptr;
  skarvel::sim::DemoStateFile demoState(args.demoState.toStdString());
  if (args.demo) {
    bus = std::make_unique<skarvel::sim::VirtualBus>();
    bus->PlugAll();
    if (!demoState.Load(*bus)) {
      std::fprintf(stderr, "skarvel: cannot read the demo state file '%s'\n",
                   demoState.Path().c_str());
      return 1;
    }
    backend = bus.get();
  } else {
    hidraw = std::make_unique<skarvel::hid::LinuxHidBackend>();
    backend = hidraw.get();
  }

  skarvel::app::CompanionBus companion;
  skarvel::app::CMainWnd::Options options;
  options.loadFontFace = [&fonts](const std::string& face) { fonts.LoadFace(face); };
  options.screenSize = args.screen;
  options.sdkAddress = args.sdkAddress;
  std::shared_ptr<skarvel::audio::AudioConfLib> audio =
      skarvel::audio::CreateAudioConfLib(args.demo);
  // The emulated chip of --demo starts with what the state file kept of it.
  const auto emulatedAudio = std::dynamic_pointer_cast<skarvel::audio::EmulatedAudioConfLib>(audio);
  if (emulatedAudio) demoState.RestoreAudio(*emulatedAudio);
  auto window = std::make_unique<skarvel::app::CMainWnd>(
      *backend, skarvel::MakeDeviceFactory([audio] { return audio; }), options);
  QObject::connect(&companion, &skarvel::app::CompanionBus::activateRequested, window.get(),
                   [&window] { window->OnActivateRequest(); });
  QObject::connect(&companion, &skarvel::app::CompanionBus::lightControlRequested, window.get(),
                   [&window](int drive) { window->OnLightControlRequest(drive); });
  QObject::connect(&companion, &skarvel::app::CompanionBus::gameEventRequested, window.get(),
                   [&window](const QString& kind, int mode, int value) {
                     window->OnGameEvent(kind, mode, value);
                   });
  QObject::connect(window.get(), &skarvel::app::CMainWnd::lightControlAnnounced, &companion,
                   &skarvel::app::CompanionBus::Announce);
  if (!window->Initialise()) {
    std::fprintf(stderr, "skarvel: the skin's main layout cannot be loaded from %s\n",
                 (skarvel::ProgramDataDir() + "skin/").c_str());
    return 1;
  }
  QObject::connect(&instance, &skarvel::app::SingleInstance::activateRequested, window.get(),
                   [&window] { window->OnActivateRequest(); });
  // For the benchmark: how long the first window took, and whether to end right after it.
  if (const char* report = std::getenv("SKARVEL_STARTUP_REPORT"); report != nullptr && *report) {
    const bool quit = std::string(report) == "exit";
    QObject::connect(window.get(), &skarvel::app::CMainWnd::firstShown, window.get(),
                     [started, quit] {
                       const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started);
                       std::fprintf(stderr, "skarvel: window shown after %lld ms\n",
                                    static_cast<long long>(ms.count()));
                       if (quit) QApplication::exit(0);
                     });
  }
  skarvel::app::SleepWatcher sleep;
  QObject::connect(&sleep, &skarvel::app::SleepWatcher::suspending, window.get(),
                   [&window] { window->OnSuspend(); });
  QObject::connect(&sleep, &skarvel::app::SleepWatcher::resumed, window.get(),
                   [&window] { window->OnResume(); });

  EndOnSignals(window.get(), [&window] { window->MenuCommand(QStringLiteral("exit")); });

  QApplication::exec();
  window->Shutdown();
  int result = 0;
  if (bus && !demoState.Save(*bus, emulatedAudio.get())) {
    std::fprintf(stderr, "skarvel: cannot keep the demo state in '%s'\n",
                 qPrintable(args.demoState));
    result = 1;
  }
  window.reset();
  return result;
}
