#include "ui/controls/DeviceKeyButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>

#include "ui/Skin.h"
#include "ui/UiNotify.h"

namespace skarvel::ui {
namespace {

const QColor kSelectionFrame(0x00, 0xc2, 0xff);

QSize PixelSize(const QWidget* widget) {
  return widget->size() * widget->devicePixelRatioF();
}

}  // namespace

QColor PictureColourToQColor(uint32_t colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

CDeviceKeyButtonUI::CDeviceKeyButtonUI(QWidget* parent) : QPushButton(parent) {}

void CDeviceKeyButtonUI::SetLightImage(const QString& image) {
  if (image == lightImage_) return;
  lightImage_ = image;
  update();
}

void CDeviceKeyButtonUI::SetKeySetImage(const QString& image) {
  if (image == keySetImage_) return;
  keySetImage_ = image;
  update();
}

void CDeviceKeyButtonUI::SetKeyLegend(const QString& legend) {
  if (legend == keyLegend_) return;
  keyLegend_ = legend;
  update();
}

void CDeviceKeyButtonUI::SetLightOverlay(uint32_t colour, int alpha, bool on) {
  colour &= 0xFFFFFF;
  alpha = std::clamp(alpha, 0, 255);
  if (colour == overlayColour_ && alpha == overlayAlpha_ && on == overlayOn_) return;
  overlayColour_ = colour;
  overlayAlpha_ = alpha;
  overlayOn_ = on;
  update();
}

void CDeviceKeyButtonUI::SetChangedMark(int value) {
  if (value == changedMark_) return;
  changedMark_ = value;
  update();
}

void CDeviceKeyButtonUI::SetKeyMark(int value) {
  if (value == keyMark_) return;
  keyMark_ = value;
  update();
}

void CDeviceKeyButtonUI::SetSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

const QPixmap& CDeviceKeyButtonUI::TintedLight(const QSize& pixels) {
  if (tinted_.name == lightImage_ && tinted_.colour == overlayColour_ && tinted_.size == pixels) {
    return tinted_.pixmap;
  }
  tinted_ = {lightImage_, overlayColour_, pixels, {}};
  // Tinted pictures are shared by every key button through Qt's pixmap cache: the keys of a
  // preview mostly show a few colours at a time (all of them one colour in many effects), so a
  // colour step builds each picture once instead of once per key.
  const QString key = QStringLiteral("skarvel-tint|%1|%2x%3|%4")
                          .arg(lightImage_)
                          .arg(pixels.width())
                          .arg(pixels.height())
                          .arg(overlayColour_, 0, 16);
  if (QPixmapCache::find(key, &tinted_.pixmap)) {
    // Set only when it differs: setting it makes the shared picture a copy of its own.
    if (tinted_.pixmap.devicePixelRatio() != devicePixelRatioF()) {
      tinted_.pixmap.setDevicePixelRatio(devicePixelRatioF());
    }
    return tinted_.pixmap;
  }
  // The mask is scaled once per size: the colour changes with every lighting step, and smooth
  // scaling on each of them cost more than the rest of the window's painting.
  if (maskName_ != lightImage_ || scaledMask_.size() != pixels) {
    maskName_ = lightImage_;
    scaledMask_ = SkinImageAt(lightImage_, pixels);
  }
  if (scaledMask_.isNull()) return tinted_.pixmap;

  // A lit key: the colour fills the light picture's shape, brightest in the middle where the
  // LED sits and falling off towards the edges, as light leaking through a dark key cap does.
  const QColor colour = PictureColourToQColor(overlayColour_);
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    const QRectF area(QPointF(0, 0), QSizeF(pixels));
    QRadialGradient glow(area.center(), std::max(area.width(), area.height()) * 0.75);
    glow.setColorAt(0.0, colour.lighter(135));
    glow.setColorAt(0.6, colour);
    glow.setColorAt(1.0, colour.darker(140));
    p.fillRect(area, glow);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawPixmap(0, 0, scaledMask_);
  }
  tinted_.pixmap = QPixmap::fromImage(image);
  tinted_.pixmap.setDevicePixelRatio(devicePixelRatioF());
  QPixmapCache::insert(key, tinted_.pixmap);
  return tinted_.pixmap;
}

const QPixmap& CDeviceKeyButtonUI::KeySetPicture(const QSize& pixels) {
  if (keySet_.name == keySetImage_ && keySet_.size == pixels) return keySet_.pixmap;
  keySet_ = {keySetImage_, 0, pixels, {}};
  keySet_.pixmap = SkinImageAt(keySetImage_, pixels);
  if (!keySet_.pixmap.isNull()) keySet_.pixmap.setDevicePixelRatio(devicePixelRatioF());
  return keySet_.pixmap;
}

void CDeviceKeyButtonUI::PaintButton(QPainter& painter) {
  QStyleOptionButton option;
  initStyleOption(&option);
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = size() * ratio;
  const int state = static_cast<int>(option.state);
  if (button_.isNull() || buttonSize_ != pixels || buttonState_ != state ||
      buttonText_ != option.text) {
    buttonSize_ = pixels;
    buttonState_ = state;
    buttonText_ = option.text;
    button_ = QPixmap(pixels);
    button_.setDevicePixelRatio(ratio);
    button_.fill(Qt::transparent);
    QPainter p(&button_);
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
  }
  painter.drawPixmap(0, 0, button_);
}

void CDeviceKeyButtonUI::changeEvent(QEvent* event) {
  // A new style sheet, palette or font changes the look the cache holds.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::FontChange) {
    button_ = QPixmap();
  }
  QPushButton::changeEvent(event);
}

void CDeviceKeyButtonUI::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintButton(painter);
  const QSize pixels = PixelSize(this);

  if (overlayOn_ && overlayAlpha_ > 0 && !lightImage_.isEmpty()) {
    const QPixmap& light = TintedLight(pixels);
    if (!light.isNull()) {
      // Added, not blended: on the dark body the key takes the light's colour, and a dimmed
      // overlay darkens nothing underneath.
      painter.setOpacity(overlayAlpha_ / 255.0);
      painter.setCompositionMode(QPainter::CompositionMode_Plus);
      painter.drawPixmap(0, 0, light);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      painter.setOpacity(1.0);
    }
  }
  if (!assignedLegend_.isEmpty()) {
    // Bold, and underlined when it is a function's name: the key does something else than its
    // legend says (a number only counts the mouse's buttons).
    QFont font = painter.font();
    font.setBold(true);
    bool number = false;
    assignedLegend_.toInt(&number);
    font.setUnderline(!number);
    painter.setFont(font);
    painter.setPen(LegendColour());
    painter.drawText(rect().adjusted(1, 0, -1, 0), Qt::AlignCenter | Qt::TextWordWrap,
                     assignedLegend_);
  } else if (!keyLegend_.isEmpty()) {
    painter.setPen(LegendColour());
    painter.drawText(rect(), Qt::AlignCenter, keyLegend_);
  }
  if (changedMark_ == 0 && !keySetImage_.isEmpty()) {
    const QPixmap& mark = KeySetPicture(pixels);
    if (!mark.isNull()) painter.drawPixmap(0, 0, mark);
  }
  if (selected_) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSelectionFrame, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
  }
}

void CDeviceKeyButtonUI::SetAssignedLegend(const QString& text) {
  if (text == assignedLegend_) return;
  assignedLegend_ = text;
  update();
}

QColor CDeviceKeyButtonUI::LegendColour() const {
  const QColor text = palette().color(QPalette::ButtonText);
  if (!overlayOn_ || overlayAlpha_ <= 0 || lightImage_.isEmpty()) return text;
  // How bright the lit key looks (its relative luminance): its light, as strong as the overlay,
  // over the dark cap. Dark text is taken where it stands out more than light text would, which
  // is above a luminance of about 0.19 (the two contrast ratios are equal there).
  const QColor light = PictureColourToQColor(overlayColour_);
  const double strength = overlayAlpha_ / 255.0;
  const auto linear = [strength](double c) { return std::pow(c * strength, 2.2); };
  const double luminance = 0.2126 * linear(light.redF()) + 0.7152 * linear(light.greenF()) +
                           0.0722 * linear(light.blueF());
  return luminance > 0.19 ? QColor(0x10, 0x12, 0x14) : text;
}

void CDeviceKeyButtonUI::mouseDoubleClickEvent(QMouseEvent* event) {
  QPushButton::mouseDoubleClickEvent(event);
  if (isEnabled() && rect().contains(event->position().toPoint())) {
    RaiseNotify(this, QStringLiteral("dbclick"));
  }
}

}  // namespace skarvel::ui
