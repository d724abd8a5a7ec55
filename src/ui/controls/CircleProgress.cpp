#include "ui/controls/CircleProgress.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace skarvel::ui {

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
}

void CCircleProgressUI::SetBkColor(const QColor& colour) {
  bkColor_ = colour;
  update();
}

void CCircleProgressUI::SetForeColor(const QColor& colour) {
  foreColor_ = colour;
  update();
}

void CCircleProgressUI::SetInsetColor(const QColor& colour) {
  insetColor_ = colour;
  update();
}

double CCircleProgressUI::Fraction() const {
  const double span = static_cast<double>(maximum()) - minimum();
  if (span <= 0) return 0.0;
  // Measured from the minimum: a bar whose range does not start at 0 is empty at its minimum.
  return std::clamp((static_cast<double>(value()) - minimum()) / span, 0.0, 1.0);
}

void CCircleProgressUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF area = QRectF(rect());

  painter.setBrush(bkColor_);
  painter.drawEllipse(area);

  // Qt counts angles anticlockwise in sixteenths of a degree: straight down is -90 degrees, and
  // a clockwise sweep is negative.
  const int sweep = static_cast<int>(std::lround(Fraction() * 360.0 * 16.0));
  if (sweep > 0) {
    painter.setBrush(foreColor_);
    painter.drawPie(area, -90 * 16, -sweep);
  }

  const QRectF inset = area.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
  if (inset.isValid()) {
    painter.setBrush(insetColor_);
    painter.drawEllipse(inset);
  }
}

}  // namespace skarvel::ui
