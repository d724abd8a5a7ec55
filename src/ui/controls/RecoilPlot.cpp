/*
 * Draws a recoil pattern as a path fitted to the control and maps presses back to bullets.
 * SetPattern turns the bullets into a trail of running positions (Trail) and keeps it in trail_.
 * Placed fits that trail to the control's current size on every call, so paintEvent, PointAt and
 * BulletAt always agree with one another and follow any resize without cached geometry. A left
 * press goes through BulletAt and is raised as BulletClicked.
 */
#include "ui/controls/RecoilPlot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace skarvel::ui {
namespace {

// The trail in the control: control = trail * scale + shift.
struct Fit {
  double scale = 1.0;
  QPointF shift;
};

// The bounds start at 0,0, so the start always lies inside them. Example: x from -10 to 30 and y
// from 0 to 100 in a 200x150 control leave 176x126 inside the margins. 176/40 = 4.4 and 126/100 =
// 1.26 give scale 1.26. The box middle (10,50) lands on the centre (100,75), so shift is (87.4,12)
// and y 0..100 spans 12..138.
Fit FitTrail(const std::vector<QPointF>& trail, QSizeF size) {
  double left = 0, right = 0, top = 0, bottom = 0;
  for (const QPointF& p : trail) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  // Kept at least 1, so a control smaller than its margins still gets a positive scale.
  const double width = std::max(size.width() - 2.0 * CRecoilPlotUI::kMargin, 1.0);
  const double height = std::max(size.height() - 2.0 * CRecoilPlotUI::kMargin, 1.0);
  constexpr double kNone = std::numeric_limits<double>::infinity();
  // An axis with no extent gives infinity, so min takes the other axis: a purely vertical pattern
  // is scaled by its height alone.
  const double byWidth = right > left ? width / (right - left) : kNone;
  const double byHeight = bottom > top ? height / (bottom - top) : kNone;
  Fit fit;
  // A pattern that does not move at all stays a point in the middle.
  if (byWidth != kNone || byHeight != kNone) fit.scale = std::min(byWidth, byHeight);
  const QPointF middle((left + right) / 2.0, (top + bottom) / 2.0);
  fit.shift = QPointF(size.width() / 2.0, size.height() / 2.0) - middle * fit.scale;
  return fit;
}

const QColor kFrame(0x2a, 0x2f, 0x37);
const QColor kStart(0xe6, 0xe8, 0xeb);

}  // namespace

CRecoilPlotUI::CRecoilPlotUI(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::PointingHandCursor);
  setMinimumSize(120, 90);
}

void CRecoilPlotUI::SetPattern(std::vector<Bullet> bullets, int chosen) {
  trail_ = Trail(bullets);
  // A chosen index outside the new pattern becomes -1, so paintEvent never reads past the trail.
  chosen_ = chosen >= 0 && chosen < static_cast<int>(bullets.size()) ? chosen : -1;
  update();
}

std::vector<QPointF> CRecoilPlotUI::Trail(const std::vector<Bullet>& bullets) {
  // Element 0 is the start, so a trail is never empty; PointAt and paintEvent rely on front().
  std::vector<QPointF> trail{QPointF()};
  trail.reserve(bullets.size() + 1);
  QPointF at;
  for (const Bullet& b : bullets) {
    // Example: moves (3 right, 5 down) then (2 left, 4 down) give 0,0 then 3,5 then 1,9.
    at += QPointF(b.toLeft ? -b.dx : b.dx, b.toUp ? -b.dy : b.dy);
    trail.push_back(at);
  }
  return trail;
}

std::vector<QPointF> CRecoilPlotUI::Placed() const {
  const Fit fit = FitTrail(trail_, QSizeF(size()));
  std::vector<QPointF> placed;
  placed.reserve(trail_.size());
  for (const QPointF& p : trail_) placed.push_back(p * fit.scale + fit.shift);
  return placed;
}

QPointF CRecoilPlotUI::PointAt(int index) const {
  const std::vector<QPointF> placed = Placed();
  return index >= 0 && index < static_cast<int>(placed.size())
             ? placed[static_cast<std::size_t>(index)]
             : placed.front();
}

int CRecoilPlotUI::BulletAt(QPointF at) const {
  const std::vector<QPointF> placed = Placed();
  int nearest = -1;
  double best = kPickRadius;
  // Starts at 1: the start belongs to no bullet, and point i ends the move of bullet i - 1.
  for (int i = 1; i < static_cast<int>(placed.size()); ++i) {
    const QPointF d = placed[static_cast<std::size_t>(i)] - at;
    const double distance = std::hypot(d.x(), d.y());
    // Later bullets win a tie: where the path stands still, the last move there is the one drawn
    // on top.
    if (distance <= best) {
      best = distance;
      nearest = i - 1;
    }
  }
  return nearest;
}

void CRecoilPlotUI::SetBkColor(const QColor& colour) {
  bkColor_ = colour;
  update();
}

void CRecoilPlotUI::SetPathColor(const QColor& colour) {
  pathColor_ = colour;
  update();
}

void CRecoilPlotUI::SetForeColor(const QColor& colour) {
  foreColor_ = colour;
  update();
}

void CRecoilPlotUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1-pixel frame on pixel centres, so it is drawn sharp under
  // antialiasing.
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(kFrame, 1.0));
  painter.setBrush(bkColor_);
  painter.drawRoundedRect(area, 6, 6);

  // Cross lines through the start: where the path goes from the first shot.
  const std::vector<QPointF> points = Placed();
  const QPointF start = points.front();
  painter.setPen(QPen(kFrame, 1.0, Qt::DashLine));
  painter.drawLine(QPointF(area.left() + 4, start.y()), QPointF(area.right() - 4, start.y()));
  painter.drawLine(QPointF(start.x(), area.top() + 4), QPointF(start.x(), area.bottom() - 4));

  QColor line = pathColor_;
  line.setAlpha(170);
  painter.setPen(QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(points.data(), static_cast<int>(points.size()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(pathColor_);
  // Dots mark only the move ends; the start gets its own ring, drawn later so that it stays on
  // top.
  for (std::size_t i = 1; i < points.size(); ++i) painter.drawEllipse(points[i], 2.2, 2.2);

  painter.setPen(QPen(kStart, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(start, 4.0, 4.0);

  // Bullet b's move runs from point b to point b + 1, so the end point must exist.
  if (chosen_ >= 0 && chosen_ + 1 < static_cast<int>(points.size())) {
    const QPointF from = points[static_cast<std::size_t>(chosen_)];
    const QPointF to = points[static_cast<std::size_t>(chosen_) + 1];
    painter.setPen(QPen(foreColor_, 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    // Outlined in the background colour so the marker stands apart from the path under it.
    painter.setPen(QPen(bkColor_, 1.5));
    painter.setBrush(foreColor_);
    painter.drawEllipse(to, 5.0, 5.0);
  }
}

void CRecoilPlotUI::mousePressEvent(QMouseEvent* event) {
  // Only the left button picks a bullet; other buttons go to QWidget.
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const int bullet = BulletAt(event->position());
  if (bullet >= 0) emit BulletClicked(bullet);
}

}  // namespace skarvel::ui
