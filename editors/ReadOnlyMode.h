#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

// An editor opened only to look: every input of the form is disabled except the buttons that
// close it, and OK closes without storing. Switching back enables only what this disabled.
// GUI thread.
class ReadOnlyMode {
  public:
    // `closers` stay usable (OK, "Abbruch").
    ReadOnlyMode(QWidget& form, QList<QWidget*> closers);

    void Set(bool readOnly);
    bool IsOn() const { return on_; }
    // OK's step: `store` runs unless read-only. True when the form may close.
    bool Confirm(const std::function<bool()>& store) const { return on_ || store(); }

  private:
    QWidget& form_;
    QList<QWidget*> closers_;
    QList<QPointer<QWidget>> disabled_;
    bool on_ = false;
};
