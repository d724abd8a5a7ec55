/*
 * Builds the background chooser popup from the skin layout and turns clicks on its buttons into
 * background changes. The constructor loads the layout, translates and scales it, then connects
 * each button's click to OnClick along with that button. OnClick picks the action by object name:
 * tab buttons switch the stacked page, preset-picture and reset buttons publish through hooks_ and
 * write the INI record, a colour button only publishes, and the custom button asks for a file
 * through hooks_.askPicture.
 */
#include "ui/SkinFrame.h"

#include <QAbstractButton>
#include <QColor>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/IndexedName.h"
#include "ui/Language.h"
#include "ui/Scaling.h"
#include "ui/Skin.h"

namespace skarvel::ui {

// FLAGS is stored as the text "1" or "0". sync() writes the file now, so status() reports the
// outcome of this write rather than of a later flush.
bool WriteSkinRecord(const QString& iniPath, bool chosen, const QString& image) {
  QSettings record(iniPath, QSettings::IniFormat);
  record.beginGroup(QStringLiteral("SKINIMAGE"));
  record.setValue(QStringLiteral("FLAGS"), chosen ? QStringLiteral("1") : QStringLiteral("0"));
  record.setValue(QStringLiteral("IMAGE"), image);
  record.endGroup();
  record.sync();
  return record.status() == QSettings::NoError;
}

CSkinFrame::CSkinFrame(QWidget* owner, const Language* language, double scale, Hooks hooks)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("skinframe"));
  setWindowTitle(QStringLiteral("skinframe"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  SkinLoader loader;
  QWidget* content = loader.Load("skin.xml", this);
  if (content != nullptr) box->addWidget(content);
  if (language != nullptr) language->Translate(this);
  ApplyScale(this, scale);
  // Several buttons share a name: each click is told apart by the button itself.
  for (auto* button : findChildren<QAbstractButton*>()) {
    connect(button, &QAbstractButton::clicked, this, [this, button] { OnClick(button); });
  }
  // The popup is fixed at the size the loaded and scaled layout asks for.
  adjustSize();
  setFixedSize(sizeHint());
}

void CSkinFrame::ShowUnder(const QWidget* anchor) {
  if (anchor != nullptr) {
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    // Right edges line up. Example: if the anchor's width-and-height point maps to (900, 40) and
    // the frame is 300 wide, the frame moves to (600, 40).
    move(corner.x() - width(), corner.y());
  }
  show();
}

void CSkinFrame::OnClick(QWidget* control) {
  const QString name = control->objectName();
  const auto publish = [this](const SkinChangedParam& param) {
    if (hooks_.publish) hooks_.publish(param);
  };
  if (SameName(name, "skin_image") || SameName(name, "skin_color")) {
    if (auto* tabs = FindControlAs<QStackedWidget>(this, u"skin_tab")) {
      // skin_image shows page 0 and skin_color shows page 1.
      tabs->setCurrentIndex(SameName(name, "skin_image") ? 0 : 1);
    }
  } else if (SameName(name, "skin_image_btn")) {
    const QString image = control->property("bkimage").toString();
    publish({false, 0, image});
    WriteSkinRecord(hooks_.recordPath, true, image);
  } else if (SameName(name, "skin_color_btn")) {
    // A bkcolor text that QColor cannot parse gives an invalid colour, and then nothing is
    // published.
    const QColor colour = QColor::fromString(control->property("bkcolor").toString());
    if (colour.isValid()) publish({true, colour.rgba(), QString()});
  } else if (SameName(name, "skin_reset")) {
    publish({false, 0, QString::fromLatin1(kDefaultBackground)});
    WriteSkinRecord(hooks_.recordPath, false, QString::fromLatin1(kDefaultBackground));
  } else if (SameName(name, "skin_Custom")) {
    // The file dialog takes the keyboard: the popup goes first, and the choice still arrives.
    hide();
    // A missing askPicture hook counts as a cancel, and an empty path is ignored. A custom picture
    // is published but never written to the record.
    const std::optional<QString> path = hooks_.askPicture ? hooks_.askPicture() : std::nullopt;
    if (path && !path->isEmpty()) publish({false, 0, *path});
    close();
  }
}

}  // namespace skarvel::ui
