/*
 * Builds a frameless top-level window from the skin layout, connects its caption buttons by
 * control name and fills the version label, which Retranslate rebuilds after each language change.
 * The layout is loaded before any lookup, so the name lookups can reach the loaded controls.
 * changeEvent reruns ShowCaptionButtons on every window state change so that the maximise and
 * restore buttons take turns.
 */
#include "ui/AboutWnd.h"

#include <QAbstractButton>
#include <QEvent>
#include <QVBoxLayout>

#include "ui/Language.h"
#include "ui/Skin.h"

namespace skarvel::ui {
namespace {

const QString kRevisionKey = QStringLiteral("software_rev_text");

}  // namespace

CAboutWnd::CAboutWnd(QWidget* owner, const QString& version, const Language* language)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), version_(version), language_(language) {
  setObjectName(QStringLiteral("AboutWnd"));
  // With this flag close() also deletes the window, so a holder has to test a guarded pointer
  // before using it.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  SkinLoader loader;
  if (QWidget* content = loader.Load("AboutWnd.xml", this)) box->addWidget(content);

  // A button the layout lacks is skipped without error, so a skin may leave any caption button
  // out.
  auto connectButton = [this](QStringView name, auto action) {
    if (auto* button = FindControlAs<QAbstractButton>(this, name)) {
      connect(button, &QAbstractButton::clicked, this, action);
    }
  };
  connectButton(u"closebtn", [this] { close(); });
  connectButton(u"minbtn", [this] { showMinimized(); });
  connectButton(u"maxbtn", [this] { showMaximized(); });
  connectButton(u"restorebtn", [this] { showNormal(); });
  ShowCaptionButtons();
  Retranslate();
}

void CAboutWnd::Retranslate() {
  if (language_ != nullptr) language_->Translate(this);
  ShowVersion();
  updateGeometry();
  update();
}

void CAboutWnd::ShowVersion() {
  QWidget* label = FindControl(this, u"software_ver_label");
  if (label == nullptr) return;
  // The words come from the language through the hidden "text_test", as every text of the
  // window does; without it (or a language) the key's text is asked for directly.
  QString words = kRevisionKey;
  QWidget* probe = FindControl(this, u"text_test");
  if (probe != nullptr && language_ != nullptr) {
    language_->SetTextKey(probe, kRevisionKey);
    words = Language::ControlText(probe);
  } else if (language_ != nullptr) {
    words = language_->Text(kRevisionKey);
  }
  // The version follows the words with no separator, so any space between them belongs in the
  // language text.
  Language::SetLiteralText(label, words + version_);
}

void CAboutWnd::ShowCaptionButtons() {
  const bool maximised = isMaximized();
  if (QWidget* max = FindControl(this, u"maxbtn")) max->setVisible(!maximised);
  if (QWidget* restore = FindControl(this, u"restorebtn")) restore->setVisible(maximised);
}

void CAboutWnd::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) ShowCaptionButtons();
}

}  // namespace skarvel::ui
