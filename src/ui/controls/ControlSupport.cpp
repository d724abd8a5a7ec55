#include "ui/controls/ControlSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMetaClassInfo>
#include <QPainter>
#include <QVariant>

#include "ui/Language.h"
#include "ui/Skin.h"

namespace skarvel::ui {
namespace {

constexpr const char* kImageProperty = "image";

}  // namespace

QString ControlClassText(const QObject* control) {
  if (control == nullptr) return {};
  const QMetaObject* meta = control->metaObject();
  const int index = meta->indexOfClassInfo("ClassText");
  return index < 0 ? QString() : QString::fromLatin1(meta->classInfo(index).value());
}

QPixmap DescriptionPixmap(const QString& description) {
  const ImageDescription parsed = ParseImageDescription(description);
  const QPixmap picture = SkinImage(parsed.file);
  if (picture.isNull() || !parsed.source) return picture;
  // A source rectangle written by hand may reach past the picture; only the part inside counts.
  const QRect inside = parsed.source->intersected(picture.rect());
  if (inside.isEmpty()) return {};
  return picture.copy(inside);
}

void PaintStretched(QWidget* widget, const QString& description, QPixmap& cache,
                    const QRegion& areas) {
  if (description.isEmpty()) return;
  const qreal ratio = widget->devicePixelRatioF();
  const QSize pixels = widget->size() * ratio;
  if (cache.isNull() || cache.size() != pixels) {
    const ImageDescription parsed = ParseImageDescription(description);
    if (!parsed.source) {
      // A whole picture is drawn at the size it is shown (an SVG stays sharp).
      cache = SkinImageAt(parsed.file, pixels);
    } else {
      const QPixmap picture = DescriptionPixmap(description);
      if (picture.isNull() || pixels.isEmpty()) return;
      cache = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (cache.isNull()) return;
    cache.setDevicePixelRatio(ratio);
  }
  // Only the areas being repainted (the key buttons on the picture repaint small parts of it).
  QPainter painter(widget);
  PaintAreas(painter, cache, areas.isEmpty() ? QRegion(widget->rect()) : areas);
}

void SetControlImage(QWidget* control, const QString& description) {
  if (control == nullptr) return;
  control->setProperty(kImageProperty, description);
  const ImageDescription parsed = ParseImageDescription(description);
  // A whole picture stays sharp however large it is shown; a part of one is cut out of it.
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setPixmap(parsed.source ? DescriptionPixmap(description) : SkinImageSharp(parsed.file));
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setIcon(parsed.source ? QIcon(DescriptionPixmap(description)) : SkinIcon(parsed.file));
  }
}

QString ControlImage(const QWidget* control) {
  return control == nullptr ? QString() : control->property(kImageProperty).toString();
}

void SetToolTipKey(QWidget* control, const QString& key, const Language* language) {
  if (control == nullptr) return;
  if (language != nullptr) {
    language->SetToolTipKey(control, key);
    return;
  }
  control->setProperty("toolTipKey", key);
  control->setToolTip(key);
}

}  // namespace skarvel::ui
