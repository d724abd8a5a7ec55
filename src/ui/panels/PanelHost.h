// The panels of a device page (profile list, key setting, light panel) and what they need of the
// window.
//
// A device page carries its own panels: their controls live in the page's widget tree (the skin
// fills the page's panel placeholders with the panels' layouts). Each panel declares the controls
// it owns (Owns). The window builds a page's panels with the page, binds them to the device object
// once it exists, and hands every event it does not handle itself to the page whose device is
// shown, which gives it to the panel that owns the control. Panels change the device through the
// capabilities it offers and never talk to each other; what they need of the window goes through
// PanelHost.
//
// Threads: UI thread only.
#pragma once

#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ui/UiNotify.h"

namespace skarvel {
class CTarvelUSBDevice;
class ProfileList;
}  // namespace skarvel

namespace skarvel::ui {

class Language;

// The window as the panels see it.
class PanelHost {
 public:
  virtual ~PanelHost() = default;

  virtual const Language& Texts() const = 0;
  // The primary screen's size in pixels (every profile block carries it).
  virtual QSize ScreenSize() const = 0;
  virtual int Dpi() const = 0;

  // The system's message box with a language key ("message_text_" + N); `buttons` 0 OK only, 1 OK
  // and Cancel. A key whose text holds "%d" shows `number` there. 1 confirmed, 0 otherwise.
  virtual int ShowMessage(const QString& key, int buttons, int number = -1) = 0;
  // A short note at the foot of the window that goes away by itself (a write that went through,
  // or one the device refused): the language key's text, `error` marking a failure.
  virtual void ShowNotice(const QString& key, bool error) = 0;
  // The desktop's file dialogs with one filter ("Profile Files(*.json)" and "*.json;"); none when
  // the user cancelled.
  virtual std::optional<QString> AskOpenPath(const QString& filterName, const QString& pattern) = 0;
  virtual std::optional<QString> AskSavePath(const QString& filterName, const QString& pattern) = 0;
  // The colour picker dialog, opened with `initialArgb`; the picked colour (0xAARRGGBB), none when
  // cancelled or when a picker is open already.
  virtual std::optional<uint32_t> PickColour(uint32_t initialArgb, bool multiColourAllowed) = 0;
  // Starts (or restarts) a timer of the main window (1055: apply the selected profile).
  virtual void StartWindowTimer(int id, int ms) = 0;
  // How many selector items are visible (the light panel's same-mode button needs two).
  virtual int VisibleDeviceCount() const = 0;
  // The lighting synchronisation's same-mode operation, from the light panel's "deng_same_mode".
  virtual void SyncSameMode(CTarvelUSBDevice& from) = 0;
  // The profile list of a device's page (its kind's "ProfileList.ini"); none for a device the
  // window does not know.
  virtual ProfileList* ProfilesOf(const CTarvelUSBDevice& device) = 0;
};

// The names of the controls a panel owns: whole names, and the prefixes of indexed controls (a
// prefix followed by a number, "color_option_3"). Skin names compare without case.
class ControlSet {
 public:
  ControlSet(std::vector<const char*> names, std::vector<const char*> prefixes)
      : names_(std::move(names)), prefixes_(std::move(prefixes)) {}
  bool Contains(const QString& name) const {
    for (const char* n : names_) {
      if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    }
    for (const char* p : prefixes_) {
      const QLatin1String prefix(p);
      if (name.size() <= prefix.size() || !name.startsWith(prefix, Qt::CaseInsensitive)) continue;
      bool number = false;
      name.mid(prefix.size()).toInt(&number);
      if (number) return true;
    }
    return false;
  }

 private:
  std::vector<const char*> names_;
  std::vector<const char*> prefixes_;
};

// One panel of a device page.
class DevicePanel {
 public:
  virtual ~DevicePanel() = default;
  // Whether the control of that name is this panel's: its events come here.
  virtual bool Owns(const QString& controlName) const = 0;
  // The page's device object exists now (after the page was built); called once.
  virtual void Bind(CTarvelUSBDevice& device) = 0;
  // An event of a control this panel owns, or an event of the whole page (no control name:
  // "devicelost", "profilereselected"). True when the event was handled (or deliberately
  // ignored) here.
  virtual bool HandleEvent(const UiEvent& event) = 0;
};

}  // namespace skarvel::ui
