/*
 * Scales a window for its screen by multiplying every length it uses by one factor. ApplyScale
 * visits the root and each widget of the same window. For each one it scales sizes, icon sizes,
 * its own font and stretched pictures, then the margins, spacing and spacers of its layouts. The
 * first time a value is touched, it is stored on the object as a dynamic property, its design
 * value. Every later call scales from that stored value, so scaling twice does not compound.
 * Picture panels scale their own contents. ScaledStyleSheet applies the same factor to the px and
 * pt lengths in style sheet text.
 */
#include "ui/Scaling.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QVariant>
#include <QWidget>
#include <cmath>

#include "ui/Skin.h"
#include "ui/controls/ControlSupport.h"
#include "ui/controls/SelectPanel.h"

namespace skarvel::ui {
namespace {

// Names of the dynamic properties that hold the unscaled design values.
constexpr const char* kDesignMinimum = "_designMinimum";
constexpr const char* kDesignMaximum = "_designMaximum";
constexpr const char* kDesignIconSize = "_designIconSize";
constexpr const char* kDesignPointSize = "_designPointSize";
constexpr const char* kDesignMargins = "_designMargins";
constexpr const char* kDesignSpacing = "_designSpacing";
constexpr const char* kDesignSpacers = "_designSpacers";

// Zero, negative values and QWIDGETSIZE_MAX pass through unchanged, so "unset", "default" and "no
// maximum" keep their meaning. Any other value is rounded and never drops below 1: 15 at 1.5 gives
// 23, and 1 at 0.4 gives 1.
int Scaled(int value, double scale) {
  if (value <= 0 || value >= QWIDGETSIZE_MAX) return value;
  return std::max(1, static_cast<int>(std::lround(value * scale)));
}

QSize Scaled(QSize size, double scale) {
  return {Scaled(size.width(), scale), Scaled(size.height(), scale)};
}

// The design value of `property` on `object`, taken from `now` the first time.
QVariant Design(QObject* object, const char* property, const QVariant& now) {
  QVariant design = object->property(property);
  if (!design.isValid()) {
    object->setProperty(property, now);
    design = now;
  }
  return design;
}

void ScaleLayout(QLayout* layout, double scale) {
  const QMargins margins =
      Design(layout, kDesignMargins, QVariant::fromValue(layout->contentsMargins()))
          .value<QMargins>();
  layout->setContentsMargins(Scaled(margins.left(), scale), Scaled(margins.top(), scale),
                             Scaled(margins.right(), scale), Scaled(margins.bottom(), scale));
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    const QSize spacing =
        Design(grid, kDesignSpacing, QSize(grid->horizontalSpacing(), grid->verticalSpacing()))
            .toSize();
    // A negative spacing means the style's default, so it stays -1 instead of being scaled.
    grid->setHorizontalSpacing(spacing.width() < 0 ? -1 : Scaled(spacing.width(), scale));
    grid->setVerticalSpacing(spacing.height() < 0 ? -1 : Scaled(spacing.height(), scale));
  } else {
    const int spacing = Design(layout, kDesignSpacing, layout->spacing()).toInt();
    layout->setSpacing(spacing < 0 ? -1 : Scaled(spacing, scale));
  }
  // Spacers are no objects of their own: their design sizes are kept on the layout, in order.
  QVariantList now;
  for (int i = 0; i < layout->count(); ++i) {
    if (QSpacerItem* spacer = layout->itemAt(i)->spacerItem()) now << spacer->sizeHint();
  }
  // Spacers are matched to the saved sizes by their order. `next` stops the loop when there are
  // more spacers than saved sizes.
  const QVariantList design = Design(layout, kDesignSpacers, now).toList();
  int next = 0;
  for (int i = 0; i < layout->count() && next < design.size(); ++i) {
    QSpacerItem* spacer = layout->itemAt(i)->spacerItem();
    if (spacer == nullptr) continue;
    const QSize size = Scaled(design[next++].toSize(), scale);
    const QSizePolicy policy = spacer->sizePolicy();
    spacer->changeSize(size.width(), size.height(), policy.horizontalPolicy(),
                       policy.verticalPolicy());
  }
  // Makes the layout recompute its geometry from the changed margins, spacing and spacer sizes.
  layout->invalidate();
}

void ScaleWidget(QWidget* widget, double scale) {
  const QSize minimum = Design(widget, kDesignMinimum, widget->minimumSize()).toSize();
  const QSize maximum = Design(widget, kDesignMaximum, widget->maximumSize()).toSize();
  widget->setMinimumSize(Scaled(minimum, scale));
  widget->setMaximumSize(Scaled(maximum, scale));
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setIconSize(
        Scaled(Design(button, kDesignIconSize, button->iconSize()).toSize(), scale));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    combo->setIconSize(Scaled(Design(combo, kDesignIconSize, combo->iconSize()).toSize(), scale));
  } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
    const QSize icon = Design(view, kDesignIconSize, view->iconSize()).toSize();
    // A view whose icon size is unset has an invalid design size, and it is left that way.
    if (icon.isValid()) view->setIconSize(Scaled(icon, scale));
  }
  // Pictures a widget stretches are made again with the pixels the new scale needs.
  if (auto* label = qobject_cast<QLabel*>(widget);
      label != nullptr && !ControlImage(label).isEmpty()) {
    SetControlImage(label, ControlImage(label));
  }
  const QString background = widget->property("bkimage").toString();
  // This is the same test ApplySkinPictures uses: widgets that declare a bkimage property paint
  // their own background.
  if (!background.isEmpty() && widget->metaObject()->indexOfProperty("bkimage") < 0) {
    SetBackgroundPicture(widget, background);
  }
  // A font the layout file set on the widget itself (the style sheet's are scaled with it).
  if (widget->testAttribute(Qt::WA_SetFont) && widget->font().pointSizeF() > 0) {
    const double points = Design(widget, kDesignPointSize, widget->font().pointSizeF()).toDouble();
    QFont font = widget->font();
    font.setPointSizeF(points * scale);
    widget->setFont(font);
  }
}

// Walks the ancestors up to and including `root`. Widgets inside a picture panel are left for the
// panel to scale.
bool InsidePicturePanel(const QWidget* widget, const QWidget* root) {
  for (const QWidget* w = widget->parentWidget(); w != nullptr && w != root->parentWidget();
       w = w->parentWidget()) {
    if (qobject_cast<const CSelectPanelUI*>(w) != nullptr) return true;
  }
  return false;
}

}  // namespace

void ApplyScale(QWidget* root, double scale) {
  // The negated comparison also rejects NaN, and isfinite rejects infinity.
  if (root == nullptr || !(scale > 0.0) || !std::isfinite(scale)) return;
  // Set before any widget is visited, so every picture remade below uses the new ratio. For
  // example, scale 1.5 on a screen with ratio 2.0 gives 3.0.
  SetPictureRatio(scale * root->devicePixelRatioF());
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  // findChildren is recursive, so this list is the root followed by every widget below it.
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    // Dialogs parented here belong to another window and are scaled on their own.
    if (widget != root && widget->window() != root->window()) continue;
    if (auto* panel = qobject_cast<CSelectPanelUI*>(widget)) {
      panel->SetScale(scale);
      continue;
    }
    if (InsidePicturePanel(widget, root)) continue;
    ScaleWidget(widget, scale);
    if (widget->layout() != nullptr) {
      ScaleLayout(widget->layout(), scale);
      // Layouts nested inside this one are its children, so they are found and scaled here.
      for (QLayout* inner : widget->layout()->findChildren<QLayout*>()) ScaleLayout(inner, scale);
    }
  }
}

QString ScaledStyleSheet(const QString& sheet, double scale) {
  // With scale 1 the text comes back unchanged; an invalid scale leaves it unchanged too.
  if (!(scale > 0.0) || !std::isfinite(scale) || scale == 1.0) return sheet;
  static const QRegularExpression length(QStringLiteral("(\\d+(?:\\.\\d+)?)(px|pt)\\b"));
  QString out;
  out.reserve(sheet.size());
  qsizetype last = 0;
  for (auto it = length.globalMatch(sheet); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Text between two matched lengths is copied unchanged.
    out += QStringView(sheet).mid(last, m.capturedStart() - last);
    const double value = m.captured(1).toDouble();
    if (m.captured(2) == QLatin1String("px")) {
      // Pixel lengths are rounded to whole pixels, and a non-zero length stays at least 1: 1px at
      // 1.5 gives 2px, 1px at 0.4 gives 1px, and 0px stays 0px.
      const long px = value <= 0.0 ? 0 : std::max(1L, std::lround(value * scale));
      out += QString::number(px) + QLatin1String("px");
    } else {
      // Point sizes keep fractions, up to four significant digits: 9pt at 1.5 gives 13.5pt.
      out += QString::number(value * scale, 'g', 4) + QLatin1String("pt");
    }
    last = m.capturedEnd();
  }
  out += QStringView(sheet).mid(last);
  return out;
}

}  // namespace skarvel::ui
