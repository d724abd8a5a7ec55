// CShootControlUI: the recoil tab of the mouse page. The mouse holds one recoil pattern per gun
// (four guns of 30 bullets); the tab edits one bullet at a time: its horizontal and vertical
// move after the shot, their directions, and the pause before the next bullet. A plot shows the
// chosen gun's pattern as the path the cursor takes, and choosing a point on it chooses that
// bullet.
//
// The patterns are the pattern files of the mouse's user data folder, the same files the
// command-line tool's recoil verbs use; factory copies replace a missing or unreadable one. A
// bullet is written to its file when one of its three fields is left; a direction reaches the
// file with the next such write. "Save to mouse" writes the four files into the mouse; reset
// gives the chosen gun its factory pattern back (the mouse keeps what it has until the next
// save); import and export copy the chosen gun's file.
//
// The fields take digits only, and no more than the mouse keeps: a move in one byte (0-255), a
// pause in 16 bits (0-65535 ms). A larger number is cut down as it is typed, and a note says why.
//
// Threads: UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "devices/catalogue/Catalogue.h"
#include "shoot/ShootPatterns.h"
#include "ui/panels/PanelHost.h"

class QLineEdit;

namespace skarvel::ui {

class CRecoilPlotUI;
class DevicePage;

class CShootControlUI final : public QObject, public DevicePanel {
 public:
  CShootControlUI(DevicePage& page, PanelHost& host);

  bool Owns(const QString& controlName) const override;
  void Bind(CTarvelUSBDevice& device) override;
  bool HandleEvent(const UiEvent& event) override;

  int BulletIndex() const { return files_.bulletIndex(); }

 protected:
  // The tab shown again reads the files again: the command-line tool may have changed them.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectGun(int gun);
  void SelectBullet(int bullet);
  void ShowBullet();
  void SaveBullet();
  void LabelXDirection();
  void LabelYDirection();
  void ShowPlot();
  void LimitTyped(QLineEdit* edit, int maximum, const char* noticeKey);
  void WriteToMouse();
  void Import();
  void Export();
  void Reset();
  bool Editing() const;

  DevicePage& page_;
  PanelHost& host_;
  CTarvelUSBDevice* device_ = nullptr;
  ShootPatternFiles files_;

  QPointer<QLineEdit> xEdit_;
  QPointer<QLineEdit> yEdit_;
  QPointer<QLineEdit> delayEdit_;
  QPointer<CRecoilPlotUI> plot_;
};

// The recoil panel of a mouse page; none for other kinds.
std::unique_ptr<DevicePanel> MakeShootPanel(DevicePage& page, DeviceKind kind, PanelHost& host);

}  // namespace skarvel::ui
