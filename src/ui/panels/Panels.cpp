/*
 * Builds every panel a device page can carry by calling each panel's factory with the same page,
 * kind and host, and hands each result to the page in this fixed order. Some factories return an
 * empty pointer for kinds they do not serve (settings for kinds other than mouse and keyboard,
 * shoot for pages other than mouse pages with the gun pictures).
 */
#include "ui/panels/Panels.h"

#include <memory>

#include "ui/DevicePage.h"
#include "ui/panels/HeadsetPanel.h"
#include "ui/panels/KeySetPanel.h"
#include "ui/panels/LightPanel.h"
#include "ui/panels/MacroPanel.h"
#include "ui/panels/ProfilePanel.h"
#include "ui/panels/SettingsPanel.h"
#include "ui/panels/ShootPanel.h"

namespace skarvel::ui {

void AddPanels(DevicePage& page, DeviceKind kind, PanelHost& host) {
  page.AddPanel(MakeProfilePanel(page, kind, host));
  page.AddPanel(MakeKeySetPanel(page, kind, host));
  page.AddPanel(MakeLightPanel(page, kind, host));
  page.AddPanel(MakeSettingsPanel(page, kind, host));
  page.AddPanel(MakeMacroPanel(page, kind, host));
  page.AddPanel(MakeHeadsetAudioPanel(page, kind, host));
  page.AddPanel(MakeVoiceChangerPanel(page, kind, host));
  page.AddPanel(MakeShootPanel(page, kind, host));
}

}  // namespace skarvel::ui
