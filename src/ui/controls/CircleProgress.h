// CCircleProgressUI: a progress bar drawn as a ring. A disc in the background colour, the value as
// a pie in the fore colour starting straight down and running clockwise (a full turn at the
// maximum), and over both a disc inset by 10 pixels so that only a ring remains. The skin is dark,
// so the inset disc takes the panel colour by default rather than white; the geometry is the same.
//
// Threads: UI thread only.
#pragma once

#include <QColor>
#include <QProgressBar>

namespace skarvel::ui {

class CCircleProgressUI : public QProgressBar {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "CircleProgress")
  Q_PROPERTY(QColor bkcolor READ BkColor WRITE SetBkColor)
  Q_PROPERTY(QColor forecolor READ ForeColor WRITE SetForeColor)
  Q_PROPERTY(QColor insetcolor READ InsetColor WRITE SetInsetColor)

 public:
  static constexpr const char* kClassName = "CircleProgress";
  static constexpr int kRingWidth = 10;

  explicit CCircleProgressUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }

  QColor BkColor() const { return bkColor_; }
  void SetBkColor(const QColor& colour);
  QColor ForeColor() const { return foreColor_; }
  void SetForeColor(const QColor& colour);
  QColor InsetColor() const { return insetColor_; }
  void SetInsetColor(const QColor& colour);

  // The part of the ring that is filled, 0 to 1.
  double Fraction() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor bkColor_{0x2a, 0x2e, 0x35};
  QColor foreColor_{0x00, 0xc2, 0xff};
  QColor insetColor_{0x1a, 0x1d, 0x22};
};

}  // namespace skarvel::ui
