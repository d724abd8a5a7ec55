#include "ui/UiNotify.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QVariant>

namespace skarvel::ui {
namespace {

constexpr const char* kHubProperty = "_skarvelNotifyHub";
constexpr const char* kConnectedProperty = "_skarvelNotifyConnected";

bool IsNamed(const QWidget* widget) {
  const QString name = widget->objectName();
  return !name.isEmpty() && !name.startsWith('_') && !name.startsWith("qt_");
}

}  // namespace

void RaiseNotify(QWidget* sender, const QString& type) {
  if (sender == nullptr) return;
  if (NotifyHub* hub = NotifyHub::Of(sender)) hub->Deliver(sender, type);
}

NotifyHub::NotifyHub(QWidget* root, Receiver receiver)
    : QObject(root), root_(root), receiver_(std::move(receiver)) {
  root->setProperty(kHubProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  Attach(root);
}

NotifyHub::~NotifyHub() {
  if (root_) root_->setProperty(kHubProperty, QVariant());
}

NotifyHub* NotifyHub::Of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const QVariant hub = w->property(kHubProperty);
    if (hub.isValid()) return qobject_cast<NotifyHub*>(hub.value<QObject*>());
  }
  return nullptr;
}

void NotifyHub::Attach(QWidget* subtree) {
  if (subtree == nullptr) return;
  Connect(subtree);
  for (QWidget* child : subtree->findChildren<QWidget*>()) Connect(child);
}

void NotifyHub::Deliver(QWidget* sender, const QString& type) {
  if (!receiver_ || sender == nullptr) return;
  receiver_(UiEvent{type, sender, sender->objectName()});
}

NotifyHub::Quiet::Quiet(NotifyHub* hub) : hub_(hub) {
  if (hub_) ++hub_->quiet_;
}
NotifyHub::Quiet::~Quiet() {
  if (hub_) --hub_->quiet_;
}

void NotifyHub::Connect(QWidget* widget) {
  if (!IsNamed(widget) || widget->property(kConnectedProperty).toBool()) return;
  widget->setProperty(kConnectedProperty, true);
  // A control's own signals carry no event type of their own; the meaning follows the window's
  // notification types: a plain button clicks, a checkable one (option, check, tab button)
  // changes its selection when the user clicks it.
  auto deliver = [this, widget](const char* type) {
    if (!IsQuiet()) Deliver(widget, QString::fromLatin1(type));
  };
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    connect(button, &QAbstractButton::clicked, this,
            [button, deliver] { deliver(button->isCheckable() ? "selectchanged" : "click"); });
    return;
  }
  if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
    // While dragged the slider reports live values; its settled value when let go, or at once
    // for a click on the groove or a key press. The value must follow the handle for that: a
    // slider that does not track would still hold its old value when it reports the release.
    slider->setTracking(true);
    connect(slider, &QAbstractSlider::valueChanged, this, [slider, deliver] {
      deliver(slider->isSliderDown() ? "movevaluechanged" : "valuechanged");
    });
    connect(slider, &QAbstractSlider::sliderReleased, this, [deliver] { deliver("valuechanged"); });
    return;
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    connect(combo, &QComboBox::activated, this, [deliver] { deliver("itemselect"); });
    return;
  }
  if (auto* list = qobject_cast<QListWidget*>(widget)) {
    connect(list, &QListWidget::itemClicked, this, [deliver] { deliver("itemselect"); });
    connect(list, &QListWidget::itemActivated, this, [deliver] { deliver("itemactivate"); });
    return;
  }
  if (qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QTextEdit*>(widget) != nullptr) {
    widget->installEventFilter(this);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      connect(edit, &QLineEdit::textEdited, this, [deliver] { deliver("textchanged"); });
    }
  }
}

bool NotifyHub::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget != nullptr && !IsQuiet()) {
    if (event->type() == QEvent::FocusIn) Deliver(widget, QStringLiteral("setfocus"));
    if (event->type() == QEvent::FocusOut) Deliver(widget, QStringLiteral("killfocus"));
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace skarvel::ui
