#include "ui/controls/SelectPanel.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVariant>
#include <cmath>

#include "ui/Skin.h"
#include "ui/UiNotify.h"
#include "ui/controls/ControlSupport.h"
#include "ui/controls/DeviceKeyButton.h"

namespace skarvel::ui {
namespace {

constexpr const char* kDesignGeometry = "_designGeometry";
const QColor kAccent(0x00, 0xc2, 0xff);

// The band is drawn by a child of its own so that it shows above the key buttons, which the
// panel's own painting lies under.
class SelectionBand : public QWidget {
 public:
  explicit SelectionBand(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("_selection_band"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor fill = kAccent;
    fill.setAlpha(56);
    p.fillRect(rect(), fill);
    p.setPen(QPen(kAccent, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

int Scaled(int value, double scale) {
  return static_cast<int>(std::lround(value * scale));
}

}  // namespace

CSelectPanelUI::CSelectPanelUI(QWidget* parent) : QWidget(parent) {
  band_ = new SelectionBand(this);
}

void CSelectPanelUI::SetBkImage(const QString& image) {
  if (image == bkImage_) return;
  bkImage_ = image;
  scaledBk_ = QPixmap();
  update();
}

void CSelectPanelUI::SetScale(double scale) {
  if (!(scale > 0.0) || !std::isfinite(scale)) return;
  scale_ = scale;
  // The picture grows with its keys: a panel of fixed design size keeps that size scaled.
  if (!designMinimum_) {
    designMinimum_ = minimumSize();
    designMaximum_ = maximumSize();
  }
  const auto scaledSize = [scale](QSize s) {
    const int w = s.width() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : Scaled(s.width(), scale);
    const int h = s.height() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : Scaled(s.height(), scale);
    return QSize(w, h);
  };
  setMinimumSize(scaledSize(*designMinimum_));
  setMaximumSize(scaledSize(*designMaximum_));
  for (QObject* object : children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child == band_ || child->isWindow()) continue;
    // The first time a child is scaled, its geometry is still the one the layout file gave it.
    QVariant design = child->property(kDesignGeometry);
    if (!design.isValid()) {
      design = child->geometry();
      child->setProperty(kDesignGeometry, design);
    }
    const QRect r = design.toRect();
    child->setGeometry(Scaled(r.x(), scale), Scaled(r.y(), scale), Scaled(r.width(), scale),
                       Scaled(r.height(), scale));
  }
  update();
}

void CSelectPanelUI::paintEvent(QPaintEvent* event) {
  PaintStretched(this, bkImage_, scaledBk_, event->region());
}

void CSelectPanelUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isEnabled()) {
    anchor_ = event->position().toPoint();
    armed_ = true;
    dragging_ = false;
  }
  QWidget::mousePressEvent(event);
}

void CSelectPanelUI::mouseMoveEvent(QMouseEvent* event) {
  if (armed_) {
    dragging_ = true;
    selection_ = QRect(anchor_, event->position().toPoint()).normalized();
    band_->setGeometry(selection_);
    band_->raise();
    band_->show();
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void CSelectPanelUI::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && armed_) {
    armed_ = false;
    if (dragging_) {
      dragging_ = false;
      FinishSelection();
    }
  }
  QWidget::mouseReleaseEvent(event);
}

void CSelectPanelUI::FinishSelection() {
  band_->hide();
  for (auto* button : findChildren<CDeviceKeyButtonUI*>()) {
    if (ControlClassText(button) != QLatin1String(CDeviceKeyButtonUI::kClassName)) continue;
    const QRect area(button->mapTo(this, QPoint(0, 0)), button->size());
    // A button the page hides (a key the model lacks) is never picked up by the band.
    button->SetSelected(button->isVisibleTo(this) && area.intersects(selection_));
  }
  selection_ = QRect();
  updateGeometry();
  update();
  RaiseNotify(this, QStringLiteral("click_select_end"));
}

}  // namespace skarvel::ui
