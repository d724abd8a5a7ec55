// CRecoilPlotUI: one gun's recoil pattern drawn as the path the cursor takes. Each bullet moves
// the cursor by its distances after its shot; the plot joins the 30 positions the moves reach,
// starting from where the first shot is fired, in screen directions (right and down are
// positive), with one scale for both axes so that the path keeps its shape. The chosen bullet's
// move is marked.
//
// A press near the end of a move raises BulletClicked with that bullet. The control takes the
// focus on a press, so that an edit of the bullet being shown is left (and saved) before another
// bullet is chosen.
//
// Threads: UI thread only.
#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <vector>

#include "shoot/ShootPatterns.h"

namespace skarvel::ui {

class CRecoilPlotUI : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "RecoilPlot")
  Q_PROPERTY(QColor bkcolor READ BkColor WRITE SetBkColor)
  Q_PROPERTY(QColor pathcolor READ PathColor WRITE SetPathColor)
  Q_PROPERTY(QColor forecolor READ ForeColor WRITE SetForeColor)

 public:
  static constexpr const char* kClassName = "RecoilPlot";
  // Room kept free around the path, and how near a press must be to a point to choose it.
  static constexpr int kMargin = 12;
  static constexpr int kPickRadius = 8;

  explicit CRecoilPlotUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }

  // The pattern's bullets in order and the bullet to mark (-1: none).
  void SetPattern(std::vector<Bullet> bullets, int chosen);
  int Chosen() const { return chosen_; }
  // The trail of the pattern shown (see Trail).
  const std::vector<QPointF>& ShownTrail() const { return trail_; }

  // Where the cursor stands from the start: element 0 is the start, element b + 1 the end of
  // bullet b's move. A move to the left or upward counts negative.
  static std::vector<QPointF> Trail(const std::vector<Bullet>& bullets);
  // Element `index` of the trail in the control's coordinates (the start when out of range).
  QPointF PointAt(int index) const;
  // The bullet whose move ends nearest to `at` within kPickRadius; -1 when none does.
  int BulletAt(QPointF at) const;

  QColor BkColor() const { return bkColor_; }
  void SetBkColor(const QColor& colour);
  QColor PathColor() const { return pathColor_; }
  void SetPathColor(const QColor& colour);
  QColor ForeColor() const { return foreColor_; }
  void SetForeColor(const QColor& colour);

 signals:
  void BulletClicked(int bullet);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The trail in the control's coordinates.
  std::vector<QPointF> Placed() const;

  std::vector<QPointF> trail_{QPointF()};
  int chosen_ = -1;
  // Dark defaults: the panel's raised colour, a muted path and the accent for the chosen move.
  QColor bkColor_{0x16, 0x18, 0x1d};
  QColor pathColor_{0x8a, 0x92, 0x9c};
  QColor foreColor_{0x00, 0xc2, 0xff};
};

}  // namespace skarvel::ui
