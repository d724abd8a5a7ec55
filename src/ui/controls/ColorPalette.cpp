/*
 * Paints a hue/saturation field at full value, rings the current colour, and picks colours with
 * the pointer. paintEvent rebuilds the field image whenever its size differs from the widget's,
 * and resizeEvent drops it to force that rebuild. A left press or drag maps the point through
 * FieldColour, stores the colour with SetColour and raises colorchanged.
 */
#include "ui/controls/ColorPalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/UiNotify.h"

namespace skarvel::ui {
namespace {

// The field: hue 0..359 from left to right, saturation 1..0 from top to bottom, full value.
QColor FieldColour(int x, int y, int width, int height) {
  // Example: with width 360, x 180 gives 180 * 359 / 359 = 180. A field one pixel wide or high
  // skips the division and takes hue 0 or saturation 255.
  const int hue = width > 1 ? x * 359 / (width - 1) : 0;
  const int saturation = height > 1 ? 255 - y * 255 / (height - 1) : 255;
  return QColor::fromHsv(std::clamp(hue, 0, 359), std::clamp(saturation, 0, 255), 255);
}

}  // namespace

CColorPaletteUI::CColorPaletteUI(QWidget* parent) : QWidget(parent) {
  setMinimumSize(64, 48);
  setCursor(Qt::CrossCursor);
}

void CColorPaletteUI::SetColour(uint32_t argb) {
  // The stored colour is always opaque: 0x00123456 becomes 0xFF123456.
  colour_ = 0xFF000000u | (argb & 0xFFFFFFu);
  update();
}

void CColorPaletteUI::resizeEvent(QResizeEvent* event) {
  field_ = QImage();
  QWidget::resizeEvent(event);
}

void CColorPaletteUI::paintEvent(QPaintEvent*) {
  if (field_.size() != size() && !size().isEmpty()) {
    field_ = QImage(size(), QImage::Format_RGB32);
    for (int y = 0; y < height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(field_.scanLine(y));
      for (int x = 0; x < width(); ++x) line[x] = FieldColour(x, y, width(), height()).rgb();
    }
  }
  QPainter painter(this);
  painter.drawImage(0, 0, field_);
  // A ring where the current colour sits (by its hue and saturation).
  const QColor c = QColor::fromRgb(colour_);
  // hsvHue is -1 for greys, so those sit at the left edge.
  const int hue = std::max(0, c.hsvHue());
  const QPoint at(width() > 1 ? hue * (width() - 1) / 359 : 0,
                  height() > 1 ? (255 - c.hsvSaturation()) * (height() - 1) / 255 : 0);
  painter.setRenderHint(QPainter::Antialiasing);
  // Black under white keeps the ring visible on both light and dark parts of the field.
  painter.setPen(QPen(Qt::black, 3));
  painter.drawEllipse(at, 5, 5);
  painter.setPen(QPen(Qt::white, 1.5));
  painter.drawEllipse(at, 5, 5);
}

void CColorPaletteUI::PickAt(QPoint point) {
  if (width() <= 0 || height() <= 0) return;
  // A drag past the edges picks the nearest edge colour.
  const int x = std::clamp(point.x(), 0, width() - 1);
  const int y = std::clamp(point.y(), 0, height() - 1);
  SetColour(FieldColour(x, y, width(), height()).rgb());
  RaiseNotify(this, QStringLiteral("colorchanged"));
}

void CColorPaletteUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isEnabled()) PickAt(event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void CColorPaletteUI::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) != 0 && isEnabled()) PickAt(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

}  // namespace skarvel::ui
