// The program as a user starts it: without a display, twice, and ended by a signal.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "profiles/JsonFileStore.h"

namespace skarvel {
namespace {

QProcessEnvironment CleanEnvironment(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("SKARVEL_DATA_DIR"), QStringLiteral(SKARVEL_PROJECT_DIR));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  env.remove(QStringLiteral("SKARVEL_DIAG"));
  return env;
}

// Waits until a program started with SKARVEL_STARTUP_REPORT says its window was shown.
void WaitShown(QProcess& skarvel) {
  ASSERT_TRUE(skarvel.waitForStarted(30000));
  QByteArray err;
  while (!err.contains("window shown") && skarvel.state() == QProcess::Running) {
    skarvel.waitForReadyRead(30000);
    err += skarvel.readAllStandardError();
  }
  ASSERT_TRUE(err.contains("window shown")) << err.toStdString();
}

TEST(Startup, WithoutADisplayItSaysSoInOneLineAndFails) {
  QTemporaryDir home;
  QProcessEnvironment env = CleanEnvironment(home);
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  QProcess skarvel;
  skarvel.setProcessEnvironment(env);
  skarvel.start(QStringLiteral(SKARVEL_BINARY), {QStringLiteral("--demo")});
  ASSERT_TRUE(skarvel.waitForFinished(30000));
  EXPECT_NE(skarvel.exitCode(), 0);
  const QString err = QString::fromLocal8Bit(skarvel.readAllStandardError()).trimmed();
  EXPECT_TRUE(err.startsWith(QStringLiteral("skarvel: no display"))) << err.toStdString();
  EXPECT_EQ(err.count('\n'), 0) << err.toStdString();
}

TEST(Startup, ASecondStartWakesTheFirstAndEndsAndASignalEndsTheFirstInOrder) {
  QTemporaryDir home;
  QProcessEnvironment env = CleanEnvironment(home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("SKARVEL_STARTUP_REPORT"), QStringLiteral("1"));
  QProcess first;
  first.setProcessEnvironment(env);
  first.setReadChannel(QProcess::StandardError);
  first.start(QStringLiteral(SKARVEL_BINARY), {QStringLiteral("--demo")});
  // The first instance is up once its window was shown.
  WaitShown(first);

  QProcess second;
  env.remove(QStringLiteral("SKARVEL_STARTUP_REPORT"));
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(SKARVEL_BINARY), {QStringLiteral("--demo")});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  first.terminate();  // SIGTERM: the tray menu's exit
  ASSERT_TRUE(first.waitForFinished(30000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
}

// Runs the window on the virtual devices with a state file until it has shown itself, then ends
// it as the desktop's logout would.
void RunDemoOnce(const QProcessEnvironment& env, const QString& state) {
  QProcess skarvel;
  QProcessEnvironment shown = env;
  shown.insert(QStringLiteral("SKARVEL_STARTUP_REPORT"), QStringLiteral("1"));
  skarvel.setProcessEnvironment(shown);
  skarvel.setReadChannel(QProcess::StandardError);
  skarvel.start(QStringLiteral(SKARVEL_BINARY), {QStringLiteral("--demo=") + state});
  WaitShown(skarvel);
  skarvel.terminate();
  ASSERT_TRUE(skarvel.waitForFinished(30000));
  EXPECT_EQ(skarvel.exitCode(), 0);
}

TEST(Startup, TheDemoStateKeepsTheHeadsetsSoundChipBetweenRuns) {
  QTemporaryDir home;
  QProcessEnvironment env = CleanEnvironment(home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QString state = home.filePath(QStringLiteral("state.json"));
  RunDemoOnce(env, state);
  Json::Value kept = JsonFileStore().ReadJson(state.toStdString());
  ASSERT_TRUE(kept["headsetAudio"].isObject()) << "the chip is kept beside the devices' memory";

  // What a run set on the chip is what the next run's chip has.
  kept["headsetAudio"]["in:MagicVoice_Selection"] = 3;
  kept["headsetAudio"]["out:EQ_Slider4"] = -7;
  ASSERT_EQ(JsonFileStore().WriteJson(state.toStdString(), kept), 0);
  RunDemoOnce(env, state);
  const Json::Value again = JsonFileStore().ReadJson(state.toStdString());
  EXPECT_EQ(again["headsetAudio"]["in:MagicVoice_Selection"].asInt(), 3);
  EXPECT_EQ(again["headsetAudio"]["out:EQ_Slider4"].asInt(), -7);
}

}  // namespace
}  // namespace skarvel
