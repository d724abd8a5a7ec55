/*
 * Draws the level trace. The constructor stores a 256-step ramp, SetLevels replaces it with at
 * most kMaxLevels values, and paintEvent draws one line every 2 pixels until the levels or the
 * width run out.
 */
#include "ui/controls/AudioRecord.h"

#include <QPainter>
#include <algorithm>

namespace skarvel::ui {

CAudioRecordUI::CAudioRecordUI(QWidget* parent) : QLabel(parent) {
  levels_.resize(256);
  for (int i = 0; i < 256; ++i) levels_[i] = i;
}

void CAudioRecordUI::SetBkColor(const QColor& colour) {
  bkColor_ = colour;
  update();
}

void CAudioRecordUI::SetLevels(std::span<const int> levels) {
  levels_.assign(levels.begin(), levels.begin() + std::min(levels.size(), kMaxLevels));
  update();
}

void CAudioRecordUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), bkColor_);
  painter.setPen(QPen(Qt::black, 1));
  const int h = height();
  for (std::size_t i = 0; i < levels_.size(); ++i) {
    const int x = static_cast<int>(i) * 2;
    if (x >= width()) break;
    // Levels beyond full scale reach the top and no further; negative ones draw nothing.
    const double top = h * (1.0 - static_cast<double>(levels_[i]) / kFullScale);
    // Example with height 100: level 4096 gives y 50 and a line down to 99. A negative level
    // clamps to y 100 and is skipped.
    const int y = std::clamp(static_cast<int>(top), 0, h);
    if (y < h) painter.drawLine(x, y, x, h - 1);
  }
}

}  // namespace skarvel::ui
