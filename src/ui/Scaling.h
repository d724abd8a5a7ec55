// The window's scale. On a large screen the window is shown larger (144 dots per inch instead of
// 96): every length its layout files and its style sheet give is multiplied by one factor, so
// that text, controls, spacing and pictures keep the proportions they have at 96.
//
// What the layouts give is kept on the widgets the first time they are scaled (as their design
// values), so a window may be scaled again, for another screen, without drifting.
#pragma once

#include <QString>

class QWidget;

namespace skarvel::ui {

// Scales `root` and every widget of its window below it: minimum and maximum sizes, icon sizes,
// fonts set on a widget, layout margins, spacing and spacers. Widgets of other windows (dialogs
// parented to it) are left to their own scale; a picture panel scales its own children.
void ApplyScale(QWidget* root, double scale);

// The style sheet with every length in pixels or points multiplied by `scale` (a non-zero pixel
// length stays at least one pixel).
QString ScaledStyleSheet(const QString& sheet, double scale);

}  // namespace skarvel::ui
