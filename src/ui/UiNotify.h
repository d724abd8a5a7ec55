// How controls tell the window what the user did.
//
// Every user event of a named control becomes a notification: a type text ("click",
// "selectchanged", "valuechanged", "movevaluechanged", "itemselect", "killfocus", "setfocus",
// "colorchanged", "click_select_end", "dbclick", "msenter", "msleave", ...) and the sender. A
// NotifyHub attached to a window turns the standard Qt signals of the window's controls into
// notifications and hands each to the window's one Notify. The system's own controls raise theirs
// with RaiseNotify, which finds the hub of the window the control belongs to.
//
// Threads: UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace skarvel::ui {

struct UiEvent {
  QString type;
  QWidget* sender = nullptr;
  QString name;  // the sender's objectName
};

// Raises `type` from `sender` to the hub of its window. Nothing happens when the control is not
// (yet) inside a window with a hub.
void RaiseNotify(QWidget* sender, const QString& type);

class NotifyHub : public QObject {
  Q_OBJECT
 public:
  using Receiver = std::function<void(const UiEvent& event)>;

  // `root`: the window (or a detached tree such as a dialog) whose controls report to `receiver`.
  NotifyHub(QWidget* root, Receiver receiver);
  ~NotifyHub() override;

  // Connects the controls of `subtree` (the root's own tree at construction; call it again for a
  // page or panel added later). Controls already connected are left as they are.
  void Attach(QWidget* subtree);

  // Delivers an event now (the hub's receiver runs before this returns).
  void Deliver(QWidget* sender, const QString& type);

  // While > 0, the standard controls' signals are not turned into notifications (the code is
  // setting values, not the user).
  class Quiet {
   public:
    explicit Quiet(NotifyHub* hub);
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    QPointer<NotifyHub> hub_;
  };
  bool IsQuiet() const { return quiet_ > 0; }

  // The hub a widget's notifications go to (searching up its parents), or none.
  static NotifyHub* Of(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Connect(QWidget* widget);

  QPointer<QWidget> root_;
  Receiver receiver_;
  int quiet_ = 0;
};

}  // namespace skarvel::ui
