/*
 * A modal, frameless message box built from the skin's "XML_MSG" layout, or from a small layout
 * built in code when the skin has none. The constructor translates the box and then sets the title
 * and text. It checks the DPI, shows the cancel button only for confirm/cancel boxes, wires the
 * buttons to done(1) or done(0), and scales the box. ShowMessageBox creates, runs and deletes one
 * box and returns 1 for confirm and 0 otherwise. A process-wide auto answer replaces running the
 * box, and the last text is kept for LastMessageBoxText.
 */
#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "platform/Diagnostics.h"
#include "ui/Language.h"
#include "ui/Scaling.h"
#include "ui/Skin.h"

namespace skarvel::ui {
namespace {

constexpr int kDefaultDpi = 96;

// Process-wide state shared by every ShowMessageBox call.
std::optional<int> g_autoAnswer;
QString g_lastText;

// The text key is set as the button's text so that the later Translate takes it as a key. The
// object name lets FindControl find the button.
QPushButton* AddButton(QBoxLayout* row, const char* name, const char* textKey) {
  auto* button = new QPushButton(QString::fromLatin1(textKey));
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(QString::fromLatin1(name));
  row->addWidget(button);
  return button;
}

}  // namespace

// Accepts 48, 72, 96, 120, 144, 168 and 192; 100 fails the multiple-of-24 test.
bool CMsgWnd::IsValidDpi(int dpi) {
  return dpi >= 48 && dpi <= 192 && dpi % 24 == 0;
}

CMsgWnd::CMsgWnd(QWidget* owner, const QString& title, const QString& text, int dpi, bool textIsKey,
                 int buttons, const Language* language)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("MsgWnd"));
  setWindowTitle(QStringLiteral("msgwnd"));
  setModal(true);

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  SkinLoader loader;
  if (QWidget* content = loader.Load("XML_MSG", this)) {
    fromSkin_ = true;
    box->addWidget(content);
  } else {
    BuildFallback();
  }
  // Translation runs before the title and text are set, so those are then fixed as literal or
  // keyed and are not taken as keys from the layout.
  if (language != nullptr) language->Translate(this);

  if (!title.isEmpty()) Language::SetLiteralText(FindControl(this, u"MessageTitle"), title);
  if (!text.isEmpty()) {
    QWidget* label = FindControl(this, u"MessageText");
    if (textIsKey && language != nullptr) {
      language->SetTextKey(label, text);
    } else {
      Language::SetLiteralText(label, text);
    }
  }

  // An invalid DPI is logged and replaced by 96, which gives a scale of 1.0.
  if (IsValidDpi(dpi)) {
    dpi_ = dpi;
  } else {
    DiagLine("MSG_WND DPI SET ERROR");
    dpi_ = kDefaultDpi;
  }

  // Only a box that asks has a way to say no; every box can be confirmed.
  if (QWidget* cancel = FindControl(this, u"cancel_btn")) {
    cancel->setVisible(buttons == kMessageConfirmCancel);
  }
  if (QWidget* confirm = FindControl(this, u"confirm_btn")) confirm->setVisible(true);

  // Connect silently skips buttons the layout lacks. Confirm gives 1; cancel and close give 0.
  Connect("confirm_btn", [this] { done(1); });
  Connect("cancel_btn", [this] { done(0); });
  Connect("closebtn", [this] { done(0); });
  Connect("minbtn", [this] { showMinimized(); });
  Connect("maxbtn", [this] { showMaximized(); });
  Connect("restorebtn", [this] { showNormal(); });
  if (auto* confirm = FindControlAs<QPushButton>(this, u"confirm_btn")) confirm->setDefault(true);

  // For example, a DPI of 144 scales the box by 144 / 96 = 1.5.
  ApplyScale(this, dpi_ / static_cast<double>(kDefaultDpi));
  adjustSize();
}

void CMsgWnd::Connect(const char* name, const std::function<void()>& action) {
  if (auto* button = FindControlAs<QAbstractButton>(this, QString::fromLatin1(name))) {
    connect(button, &QAbstractButton::clicked, this, action);
  }
}

void CMsgWnd::BuildFallback() {
  auto* content = new QWidget(this);
  layout()->addWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(12);

  auto* caption = new QHBoxLayout();
  auto* title = new QLabel(content);
  title->setObjectName(QStringLiteral("MessageTitle"));
  caption->addWidget(title, 1);
  AddButton(caption, "closebtn", "X");
  column->addLayout(caption);

  auto* text = new QLabel(content);
  text->setObjectName(QStringLiteral("MessageText"));
  text->setWordWrap(true);
  text->setMinimumWidth(280);
  column->addWidget(text, 1);

  auto* row = new QHBoxLayout();
  row->addStretch(1);
  AddButton(row, "cancel_btn", "cancel_text");
  AddButton(row, "confirm_btn", "ok_text");
  column->addLayout(row);
}

int ShowMessageBox(QWidget* owner, const QString& title, const QString& text, int dpi,
                   bool textIsKey, int buttons, const Language* language) {
  // The text is recorded even when the auto answer means the box is never shown.
  g_lastText = text;
  QPointer<CMsgWnd> box = new CMsgWnd(owner, title, text, dpi, textIsKey, buttons, language);
  int result = 0;
  if (g_autoAnswer) {
    // The auto answer is returned as set, without being limited to 0 or 1.
    result = *g_autoAnswer;
  } else {
    // The owner may go away while the box is up (it deletes the box with it); the guard notices.
    result = box->exec() == 1 ? 1 : 0;
  }
  // If the owner deleted the box, the guard is null and this delete does nothing.
  delete box.data();
  return result;
}

void SetMessageBoxAutoAnswer(std::optional<int> answer) {
  g_autoAnswer = answer;
}

QString LastMessageBoxText() {
  return g_lastText;
}

}  // namespace skarvel::ui
