// CSelectPanelUI: the device picture. It paints its "bkimage" (the device body) scaled to its
// own size under its children, the key and LED buttons, and lets the user pick buttons with a
// rubber band: press on the panel, drag, let go. Every "DeviceKeyButton" inside is then selected
// when its rectangle meets the band and cleared otherwise, and the panel raises
// "click_select_end". A press and release without a drag only ends the gesture.
//
// The children keep the geometry the layout gave them as their design geometry; SetScale (the
// window's DPI scale, 1.0 at 96 DPI) places and sizes them by it.
//
// Threads: UI thread only.
#pragma once

#include <optional>

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

namespace skarvel::ui {

class CSelectPanelUI : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("ClassText", "SelectPanel")
  Q_PROPERTY(QString bkimage READ BkImage WRITE SetBkImage)

 public:
  static constexpr const char* kClassName = "SelectPanel";

  explicit CSelectPanelUI(QWidget* parent = nullptr);

  QString ClassText() const { return QString::fromLatin1(kClassName); }

  QString BkImage() const { return bkImage_; }
  void SetBkImage(const QString& image);

  void SetScale(double scale);
  double Scale() const { return scale_; }

  // The band while the user drags (panel coordinates, normalised); empty otherwise.
  QRect SelectionRect() const { return dragging_ ? selection_ : QRect(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void FinishSelection();

  QString bkImage_;
  QPixmap scaledBk_;
  std::optional<QSize> designMinimum_;
  std::optional<QSize> designMaximum_;
  double scale_ = 1.0;
  bool armed_ = false;
  bool dragging_ = false;
  QPoint anchor_;
  QRect selection_;
  QWidget* band_ = nullptr;
};

}  // namespace skarvel::ui
