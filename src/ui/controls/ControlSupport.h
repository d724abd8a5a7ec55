// What the system's own controls share: showing skin image descriptions on the standard controls
// of their layouts, naming their class, and setting selections and tooltips the way the window's
// language and notification machinery expect.
//
// Threads: UI thread only.
#pragma once

#include <QPixmap>
#include <QRegion>
#include <QRect>
#include <QString>

class QAbstractButton;
class QObject;
class QWidget;

namespace skarvel::ui {

class Language;

// The class text a control declares with Q_CLASSINFO("ClassText", ...) ("DeviceKeyButton", ...);
// empty for the standard controls.
QString ControlClassText(const QObject* control);

// The picture of an image description ("file='a.png' source='l,t,r,b'" or a bare name): the
// source part of the picture, clipped to the picture's edges. Null when nothing remains.
QPixmap DescriptionPixmap(const QString& description);

// Paints an image description stretched over the whole of `widget` (only `areas` of it, when
// given). The stretched copy is kept in `cache` at the widget's pixel size, so that a repaint only
// blits it; clear the cache when the description changes.
void PaintStretched(QWidget* widget, const QString& description, QPixmap& cache,
                    const QRegion& areas = QRegion());

// Shows an image description on a control: a label shows the picture, a button takes it as its
// icon. The description stays readable through ControlImage whatever the control is.
void SetControlImage(QWidget* control, const QString& description);
QString ControlImage(const QWidget* control);

// Gives a control a tooltip language key: translated at once when a language is at hand, else
// kept as the key for the window's next translation pass.
void SetToolTipKey(QWidget* control, const QString& key, const Language* language);

}  // namespace skarvel::ui
