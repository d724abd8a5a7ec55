// The headset page's audio panels.
//
// CVoice6533ControlUI, the audio tab: the equaliser presets and bands, the saved custom
// equalisers (choose, save the bands under a name, delete), and the microphone's and the
// monitoring's switches and levels. It also keeps the virtual 7.1 tab's line on what the sound
// chip reports of its surround, read again each time the tab shows.
// CMagicControlUI, the voice changer tab: the switch and the four voices.
//
// Each control hands its value to the headset's audio capability, the same operation the
// command-line tool's headset verbs call: the device writes the chip first and keeps in the
// profile only what the chip took, then shows what it holds. When the chip refuses, the panel
// has the device show its settings again (the control goes back) and says so at the foot of the
// window. A level slider writes when it is let go (or moved by the keyboard or the wheel); an
// equaliser band follows the drag, as the chip takes bands without keeping them in the profile.
//
// Threads: UI thread only.
#pragma once

#include <QObject>
#include <memory>

#include "devices/catalogue/Catalogue.h"
#include "ui/panels/PanelHost.h"

namespace skarvel {
class HeadsetAudio;
}

namespace skarvel::ui {

class DevicePage;

class CVoice6533ControlUI final : public QObject, public DevicePanel {
 public:
  CVoice6533ControlUI(DevicePage& page, PanelHost& host);

  bool Owns(const QString& controlName) const override;
  void Bind(CTarvelUSBDevice& device) override;
  bool HandleEvent(const UiEvent& event) override;

  // The virtual 7.1 tab's line, from what the chip reports now.
  void ShowSurroundState();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SaveEq(HeadsetAudio& audio);
  void DeleteEq(HeadsetAudio& audio);

  DevicePage& page_;
  PanelHost& host_;
  HeadsetAudio* audio_ = nullptr;
};

class CMagicControlUI final : public DevicePanel {
 public:
  CMagicControlUI(DevicePage& page, PanelHost& host) : page_(page), host_(host) {}

  bool Owns(const QString& controlName) const override;
  void Bind(CTarvelUSBDevice& device) override;
  bool HandleEvent(const UiEvent& event) override;

 private:
  DevicePage& page_;
  PanelHost& host_;
  HeadsetAudio* audio_ = nullptr;
};

// The headset page's two audio panels; none for other kinds or a page without the controls.
std::unique_ptr<DevicePanel> MakeHeadsetAudioPanel(DevicePage& page, DeviceKind kind,
                                                   PanelHost& host);
std::unique_ptr<DevicePanel> MakeVoiceChangerPanel(DevicePage& page, DeviceKind kind,
                                                   PanelHost& host);

}  // namespace skarvel::ui
