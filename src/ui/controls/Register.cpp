// The system's own controls as the skin's layouts name them: by their C++ class name (the
// <customwidgets> of the .ui files) and by their short class text.
#include "ui/Skin.h"
#include "ui/controls/AudioRecord.h"
#include "ui/controls/CircleProgress.h"
#include "ui/controls/ColorPalette.h"
#include "ui/controls/DeviceKeyButton.h"
#include "ui/controls/DeviceOption.h"
#include "ui/controls/HandImgButton.h"
#include "ui/controls/HandImgSelectButton.h"
#include "ui/controls/MpDevicePower.h"
#include "ui/controls/RecoilPlot.h"
#include "ui/controls/RedioMacroButton.h"
#include "ui/controls/SelectPanel.h"

namespace skarvel::ui {
namespace {

template <typename Control>
void Register(SkinLoader& loader) {
  const auto make = [](QWidget* parent) -> QWidget* { return new Control(parent); };
  loader.RegisterClass(
      QString::fromLatin1(Control::staticMetaObject.className()).section(QStringLiteral("::"), -1),
      make);
  loader.RegisterClass(QString::fromLatin1(Control::kClassName), make);
}

}  // namespace

void RegisterCustomControls(SkinLoader& loader) {
  Register<CDeviceOptionUI>(loader);
  Register<CMpDevicePowerUI>(loader);
  Register<CDeviceKeyButtonUI>(loader);
  Register<CSelectPanelUI>(loader);
  Register<CCircleProgressUI>(loader);
  Register<CRedioMacroButtonUI>(loader);
  Register<CHandImgButtonUI>(loader);
  Register<CHandImgSelectButtonUI>(loader);
  Register<CAudioRecordUI>(loader);
  Register<CColorPaletteUI>(loader);
  Register<CRecoilPlotUI>(loader);
}

}  // namespace skarvel::ui
