/*
 * Draws the handimage picture over the push button's own painting and raises msenter and msleave
 * as the pointer enters and leaves.
 */
#include "ui/controls/HandImgButton.h"

#include <QEnterEvent>

#include "ui/UiNotify.h"
#include "ui/controls/ControlSupport.h"

namespace skarvel::ui {

CHandImgButtonUI::CHandImgButtonUI(QWidget* parent) : QPushButton(parent) {}

void CHandImgButtonUI::SetHandImage(const QString& image) {
  // An unchanged name repaints nothing; a new one empties scaled_ before repainting.
  if (image == handImage_) return;
  handImage_ = image;
  scaled_ = QPixmap();
  update();
}

void CHandImgButtonUI::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  PaintStretched(this, handImage_, scaled_);
}

void CHandImgButtonUI::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  RaiseNotify(this, QStringLiteral("msenter"));
}

void CHandImgButtonUI::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  RaiseNotify(this, QStringLiteral("msleave"));
}

}  // namespace skarvel::ui
