// The companion programs' door: the identify block byte for byte, and the service end to end on a
// private dbus-daemon, with the client on its own connection as a companion program would be.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <climits>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/prctl.h>

#include "app/CompanionBus.h"
#include "platform/CompanionNames.h"
#include "platform/Diagnostics.h"

namespace skarvel::app {
namespace {

// Upper bound in milliseconds for each wait on the bus: a signal, the daemon's address line and,
// doubled, a skarvelctl run.
constexpr int kSignalWaitMs = 10000;

// Little-endian bytes of `values`, written out by hand so that the test does not share the
// encoder it checks.
QByteArray LittleEndianWords(const std::vector<uint32_t>& values) {
  QByteArray bytes;
  // Appends each value's four bytes lowest first, so 0x05AC becomes AC 05 00 00.
  for (uint32_t v : values) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.append(static_cast<char>((v >> shift) & 0xFF));
  }
  return bytes;
}

TEST(CompanionIdentifyBlock, IsVersionThenEveryProductThenZeros) {
  // Seventeen words, 68 bytes: four version words, the kind count, and three words for each of the
  // four kinds.
  QByteArray expected = LittleEndianWords({
      2, 3, 0, 2,         // application version
      4,                  // device kinds
      0x05AC, 0x024F, 2,  // mouse
      0x320F, 0x5000, 1,  // keyboard
      0x320F, 0x1004, 3,  // mouse pad
      0x0C76, 0x1630, 7,  // headset
  });
  // Zeros fill the rest up to 1024 bytes, here 1024 − 68 = 956.
  expected.append(QByteArray(1024 - expected.size(), '\0'));

  const QByteArray block = CompanionBus::IdentifyBlock();
  ASSERT_EQ(block.size(), 1024);
  // Compared as hex text so a failure prints both blocks readably.
  EXPECT_EQ(block.toHex().toStdString(), expected.toHex().toStdString());
  // The mouse's vendor ID, low byte first.
  EXPECT_EQ(static_cast<uint8_t>(block[20]), 0xAC);
  EXPECT_EQ(static_cast<uint8_t>(block[21]), 0x05);
}

// Collects the diagnostic lines written while it lives.
class DiagnosticLines {
 public:
  // Member order matters: lines_ is constructed before the sink and destroyed after it, so the
  // sink's callback never writes into a vector that is not alive.
  DiagnosticLines() : sink_([this](std::string_view line) { lines_.emplace_back(line); }) {}
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  ScopedDiagnosticSink sink_;
};

TEST(CompanionBusWithoutBus, StaysInactiveAndSaysSoOnce) {
  const QString name = QStringLiteral("skarvel-companion-no-bus");
  {
    DiagnosticLines diag;
    // Connects to a socket path that does not exist; the companion must stay inactive, send
    // nothing on Announce and write exactly one diagnostic line.
    QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/skarvel/bus"), name);
    ASSERT_FALSE(none.isConnected());
    CompanionBus companion(none, nullptr);
    QSignalSpy announced(&companion, &CompanionBus::LightControlAnnounced);
    companion.Announce(1, 1);

    EXPECT_FALSE(companion.IsActive());
    EXPECT_EQ(announced.count(), 0);
    ASSERT_EQ(diag.Lines().size(), 1u);
    EXPECT_NE(diag.Lines().front().find("no session bus"), std::string::npos);
  }
  // Qt keeps the failed connection under its name, so it is removed by name once the companion has
  // gone.
  QDBusConnection::disconnectFromBus(name);
}

// Receives the window's broadcast the way a companion program subscribes to it.
class AnnounceListener : public QObject {
  Q_OBJECT

 public:
  // Arguments in arrival order, so the announce test checks sequence as well as content.
  std::vector<std::pair<int, int>> received;

 signals:
  void arrived();

 public slots:
  // Its signature must match the SLOT string used when subscribing; emitting arrived lets a
  // QSignalSpy wait for each delivery.
  void OnAnnounced(int wParam, int lParam) {
    received.emplace_back(wParam, lParam);
    emit arrived();
  }
};

// A window that refuses every game event with words of its own, as another version of the window
// might: skarvelctl must pass them on.
class RefusingWindow : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "io.skarvel.QX400RGB.Window")

 public:
  // The error text; the skarvelctl test expects it verbatim inside the tool's message.
  static constexpr const char* kWords = "GameEvent: this window shows no game events";

 public slots:
  // Exported because it is scriptable and the registration asks for scriptable slots; the error
  // reply is sent through the D-Bus context of the incoming call and takes the place of a normal
  // reply.
  Q_SCRIPTABLE void GameEvent(const QString&, int, int) {
    sendErrorReply(QLatin1String(companion::kInvalidArgumentError), QLatin1String(kWords));
  }
};

// One dbus-daemon for the suite; every test opens its own named connections to it.
class CompanionBusOnPrivateBus : public ::testing::Test {
 protected:
  // Starts one session daemon for all tests and reads its address from the first line it prints;
  // if the program is not found daemon_ stays null and every test is skipped, and if it fails to
  // start the address stays empty and SetUp fails with the daemon's error output.
  static void SetUpTestSuite() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) return;
    daemon_ = new QProcess;
    // A crashed test must not leave its daemon behind.
    daemon_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon_->start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address")});
    if (!daemon_->waitForStarted()) return;
    // Waits until a whole line can be read or a read wait times out.
    while (!daemon_->canReadLine() && daemon_->waitForReadyRead(kSignalWaitMs)) {
    }
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
  }

  static void TearDownTestSuite() {
    // Stops the daemon once the suite ends and clears the shared state.
    if (daemon_ == nullptr) return;
    daemon_->terminate();
    daemon_->waitForFinished();
    delete daemon_;
    daemon_ = nullptr;
    address_.clear();
  }

  void SetUp() override {
    if (daemon_ == nullptr) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_FALSE(address_.isEmpty()) << "the private dbus-daemon did not start: "
                                     << daemon_->readAllStandardError().toStdString();
  }

  void TearDown() override {
    // Qt keeps named connections until they are disconnected; dropping them here lets the next
    // test open the same names on fresh connections instead of getting the old ones back.
    for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
  }

  QDBusConnection Connect(const QString& name) {
    // Distinct names give distinct connections with their own unique bus names, so one process can
    // act as window and companion at once.
    connections_.push_back(name);
    QDBusConnection bus = QDBusConnection::connectToBus(address_, name);
    EXPECT_TRUE(bus.isConnected()) << name.toStdString();
    return bus;
  }

  // Calls the window's interface and lets the event loop run meanwhile, because the served
  // object lives on this very thread.
  static QDBusMessage CallWindow(const QDBusConnection& client, const char* method,
                                 const QList<QVariant>& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(CompanionBus::kService), QLatin1String(CompanionBus::kPath),
        QLatin1String(CompanionBus::kInterface), QLatin1String(method));
    call.setArguments(arguments);
    return client.call(call, QDBus::BlockWithGui);
  }

  static bool AnswersIdentify(const QDBusConnection& client) {
    // True only for a normal reply whose single argument is exactly the identify block.
    const QDBusMessage reply = CallWindow(client, "Identify");
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           reply.arguments().front().toByteArray() == CompanionBus::IdentifyBlock();
  }

  struct ToolRun {
    int code = -1;
    QString out, err;
  };
  // Runs skarvelctl with the private bus as its session bus, letting Qt's loop run meanwhile:
  // the window it calls is served on this thread.
  static ToolRun Skarvelctl(const QStringList& arguments) {
    QProcess tool;
    // Only DBUS_SESSION_BUS_ADDRESS is changed, so the tool talks to the private daemon and not to
    // the user's session bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(SKARVELCTL_PATH), arguments);
    if (!tool.waitForStarted()) return {};
    // qWaitFor runs the event loop so the served window can answer the tool; after twice the
    // signal wait the tool is killed and a run with code -1 is returned.
    if (!QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 2 * kSignalWaitMs)) {
      tool.kill();
      tool.waitForFinished();
      return {};
    }
    // A crash also gives code -1, so exit code 1 can only be the tool's own failure report.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
  }

  // Shared by the whole suite: null when no daemon was started, and the address empty until the
  // daemon printed it.
  static QProcess* daemon_;
  static QString address_;
  std::vector<QString> connections_;
};

QProcess* CompanionBusOnPrivateBus::daemon_ = nullptr;
QString CompanionBusOnPrivateBus::address_;

TEST_F(CompanionBusOnPrivateBus, IdentifyAnswersTheBlockAsBytes) {
  CompanionBus companion(Connect(QStringLiteral("window")), nullptr);
  ASSERT_TRUE(companion.IsActive());
  QDBusConnection client = Connect(QStringLiteral("companion"));

  // The reply must have signature ay and one byte array identical to the locally built block.
  const QDBusMessage reply = CallWindow(client, "Identify");
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(reply.signature(), QStringLiteral("ay"));
  ASSERT_EQ(reply.arguments().size(), 1);
  const QByteArray block = reply.arguments().front().toByteArray();
  EXPECT_EQ(block.size(), 1024);
  EXPECT_EQ(block, CompanionBus::IdentifyBlock());
}

TEST_F(CompanionBusOnPrivateBus, ActivateAndLightControlRequestsReachTheWindow) {
  CompanionBus companion(Connect(QStringLiteral("window")), nullptr);
  ASSERT_TRUE(companion.IsActive());
  QDBusConnection client = Connect(QStringLiteral("companion"));

  QSignalSpy activated(&companion, &CompanionBus::activateRequested);
  // Activate must emit activateRequested exactly once per call.
  const QDBusMessage activateReply = CallWindow(client, "Activate");
  EXPECT_EQ(activateReply.type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(activated.count(), 1);

  struct Case {
    int drive;
    bool accepted;
  };
  // Only drive values 0 and 1 are accepted; 2, -1 and INT_MIN are refused with the standard
  // InvalidArgs error and no signal.
  const Case cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}, {INT_MIN, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    QSignalSpy requested(&companion, &CompanionBus::lightControlRequested);
    const QDBusMessage reply = CallWindow(client, "RequestLightControl", {c.drive});
    if (c.accepted) {
      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
      ASSERT_EQ(requested.count(), 1);
      EXPECT_EQ(requested.front().front().toInt(), c.drive);
    } else {
      EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
      EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
      EXPECT_EQ(requested.count(), 0);
    }
  }
}

TEST_F(CompanionBusOnPrivateBus, GameEventsReachTheWindowAndBadOnesAreRefusedByName) {
  CompanionBus companion(Connect(QStringLiteral("window")), nullptr);
  ASSERT_TRUE(companion.IsActive());
  QDBusConnection client = Connect(QStringLiteral("companion"));

  struct Case {
    const char* kind;
    int mode;
    int value;
    const char* refusal;  // words the error's text holds; none: accepted
  };
  // Kinds are lower-case only, modes 0 to 2, and with mode 1 or 2 the value must lie in 0..255,
  // while mode 0 takes any int such as -2 or INT_MAX; refusals carry the window's own error name
  // and say what was wrong.
  const Case cases[] = {
      {"kill", 1, 4, nullptr},
      {"start", 0, -2, nullptr},  // four bytes: 0xFFFFFFFE
      {"end", 2, 255, nullptr},
      {"death", 0, INT_MAX, nullptr},
      {"jump", 1, 4, "the event kind must be start, end, kill or death, not 'jump'"},
      {"Kill", 1, 4, "not 'Kill'"},
      {"kill", 3, 4, "the mode must be 0"},
      {"kill", -1, 4, "not -1"},
      {"kill", 1, 256, "with mode 1 the value is a light mode, 0 to 255, not 256"},
      {"kill", 2, -1, "with mode 2 the value is a light mode, 0 to 255, not -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.mode) + " " +
                 std::to_string(c.value));
    QSignalSpy requested(&companion, &CompanionBus::gameEventRequested);
    const QDBusMessage reply =
        CallWindow(client, "GameEvent", {QString::fromLatin1(c.kind), c.mode, c.value});
    if (c.refusal == nullptr) {
      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
      ASSERT_EQ(requested.count(), 1);
      const QList<QVariant> arguments = requested.front();
      EXPECT_EQ(arguments.at(0).toString(), QString::fromLatin1(c.kind));
      EXPECT_EQ(arguments.at(1).toInt(), c.mode);
      EXPECT_EQ(arguments.at(2).toInt(), c.value);
    } else {
      EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
      EXPECT_EQ(reply.errorName(), QStringLiteral("io.skarvel.QX400RGB.Error.InvalidArgument"));
      EXPECT_TRUE(reply.errorMessage().contains(QString::fromLatin1(c.refusal)))
          << reply.errorMessage().toStdString();
      EXPECT_EQ(requested.count(), 0);
    }
  }
}

TEST_F(CompanionBusOnPrivateBus, SkarvelctlSendsAGameEventToTheRunningWindow) {
  const QStringList event = {QStringLiteral("game-event"), QStringLiteral("kill"),
                             QStringLiteral("0"), QStringLiteral("0xFF010203")};
  // No window on the bus yet.
  const ToolRun alone = Skarvelctl(event);
  // Without a window the tool exits with 1 and a single error line, writing nothing to standard
  // output.
  EXPECT_EQ(alone.code, 1);
  EXPECT_EQ(alone.err.trimmed(),
            QStringLiteral("skarvelctl: game event not sent: no skarvel window is running "
                           "(nothing answers as io.skarvel.QX400RGB on the session bus)"));
  EXPECT_TRUE(alone.out.isEmpty());

  CompanionBus companion(Connect(QStringLiteral("window")), nullptr);
  ASSERT_TRUE(companion.IsActive());
  // The spy is attached before the run, so the signal raised while qWaitFor serves the tool's call
  // is caught.
  QSignalSpy requested(&companion, &CompanionBus::gameEventRequested);
  const ToolRun sent = Skarvelctl(event);
  EXPECT_EQ(sent.code, 0) << sent.err.toStdString();
  // The tool echoes the value in lower-case hex.
  EXPECT_EQ(sent.out,
            QStringLiteral("game event 'kill' sent to the window (mode 0, value 0xff010203)\n"));
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested.front().at(0).toString(), QStringLiteral("kill"));
  EXPECT_EQ(requested.front().at(1).toInt(), 0);
  // The four bytes arrive as they were written, lowest first.
  EXPECT_EQ(static_cast<uint32_t>(requested.front().at(2).toInt()), 0xFF010203u);
}

TEST_F(CompanionBusOnPrivateBus, SkarvelctlPassesOnTheWindowsRefusal) {
  // An object of the test's own is served at the window's path and service name, so the tool's
  // call reaches it instead of a companion bus.
  QDBusConnection windowBus = Connect(QStringLiteral("refusing-window"));
  RefusingWindow window;
  ASSERT_TRUE(windowBus.registerObject(QLatin1String(CompanionBus::kPath), &window,
                                       QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(windowBus.registerService(QLatin1String(CompanionBus::kService)));

  const ToolRun run = Skarvelctl({QStringLiteral("game-event"), QStringLiteral("death"),
                                  QStringLiteral("1"), QStringLiteral("2")});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err.trimmed(), QStringLiteral("skarvelctl: the window refused the game event: ") +
                                   QLatin1String(RefusingWindow::kWords));
  EXPECT_TRUE(run.out.isEmpty());
  // Gives the service name back so no later step finds it taken on this connection.
  windowBus.unregisterService(QLatin1String(CompanionBus::kService));
}

TEST_F(CompanionBusOnPrivateBus, AnnounceReachesASubscribedCompanion) {
  CompanionBus companion(Connect(QStringLiteral("window")), nullptr);
  ASSERT_TRUE(companion.IsActive());
  QDBusConnection client = Connect(QStringLiteral("companion"));
  AnnounceListener listener;
  // Subscribes to the broadcast by service, path, interface and signal name.
  ASSERT_TRUE(client.connect(
      QLatin1String(CompanionBus::kService), QLatin1String(CompanionBus::kPath),
      QLatin1String(CompanionBus::kInterface), QStringLiteral("LightControlAnnounced"), &listener,
      SLOT(OnAnnounced(int, int))));
  // The daemon handles a connection's messages in order: once it answered this, the
  // subscription above is in place.
  ASSERT_TRUE(client.interface()->isServiceRegistered(QLatin1String(CompanionBus::kService)));

  QSignalSpy arrived(&listener, &AnnounceListener::arrived);
  companion.Announce(1, 1);
  companion.Announce(1, 0);
  // Waits until both broadcasts arrive or a wait times out; they must come in the order sent.
  while (listener.received.size() < 2 && arrived.wait(kSignalWaitMs)) {
  }
  const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 0}};
  EXPECT_EQ(listener.received, expected);
}

TEST_F(CompanionBusOnPrivateBus, ASecondInstanceStaysInactiveAndLeavesTheFirstServing) {
  // Three connections to one daemon, each with its own unique name, behave as separate processes.
  QDBusConnection firstBus = Connect(QStringLiteral("first"));
  QDBusConnection otherBus = Connect(QStringLiteral("other-process"));
  QDBusConnection client = Connect(QStringLiteral("companion"));
  auto first = std::make_unique<CompanionBus>(firstBus, nullptr);
  ASSERT_TRUE(first->IsActive());

  struct Case {
    const char* what;
    QDBusConnection bus;
    const char* reason;
  };
  const Case cases[] = {
      {"another process", otherBus, "another running instance"},
      {"the same connection", firstBus, "already served"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      DiagnosticLines diag;
      // On another connection the second companion finds the name taken; on the same connection it
      // finds the object path already served; each must stay inactive with one diagnostic line
      // giving the reason.
      CompanionBus second(c.bus, nullptr);
      EXPECT_FALSE(second.IsActive());
      ASSERT_EQ(diag.Lines().size(), 1u);
      EXPECT_NE(diag.Lines().front().find(c.reason), std::string::npos) << diag.Lines().front();
    }
    // The inactive one has gone without taking the first one's name or object with it.
    EXPECT_TRUE(AnswersIdentify(client));
  }

  // When the first instance ends, the next one gets the name.
  first.reset();
  // Destroying the first companion gives up the name, so a new one on the other connection becomes
  // active and answers Identify.
  CompanionBus next(otherBus, nullptr);
  EXPECT_TRUE(next.IsActive());
  EXPECT_TRUE(AnswersIdentify(client));
}

}  // namespace
}  // namespace skarvel::app

#include "CompanionBusTest.moc"
