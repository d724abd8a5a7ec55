// CColorPaletteUI: a colour field the user picks a colour from with the pointer (hue across,
// saturation down, with a value strip beside it). The light panel ("deng_Color_Pallet",
// "deng_audioColor_Pallet") and the colour picker ("Pallet") use it.
//
// Picking a colour (a press or a drag) raises "colorchanged"; SetColour shows a colour without
// raising it. Colours are opaque 0xFFRRGGBB.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

namespace skarvel::ui {

class CColorPaletteUI : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "ColorPalette")

 public:
  static constexpr const char* kClassName = "ColorPalette";

  explicit CColorPaletteUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }
  uint32_t Colour() const { return colour_; }
  void SetColour(uint32_t argb);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PickAt(QPoint point);

  uint32_t colour_ = 0xFFFF0000u;
  QImage field_;  // the hue/saturation field at the widget's size, drawn once per size
};

}  // namespace skarvel::ui
