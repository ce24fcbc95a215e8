#pragma once

#include <QObject>
#include <functional>

class QPushButton;
class QWidget;

// "Vorige" and "Nächste" of a record editor, and Page Up / Page Down doing what the buttons
// do while they are enabled: the record shown is stored, then the previous or next one is
// shown, wrapping at the ends; a refused store stays on the record. Typing a number in the
// number box moves with GoTo, which does not store. GUI thread.
class RecordNavigator : public QObject {
  public:
    struct Steps {
        std::function<int()> count;         // the records there are
        std::function<void(int)> store;     // the form's fields into this record
        std::function<void(int)> show;      // this record into the form's fields
        // An editor that refuses bad fields stores with this instead: false keeps the record
        // shown, so the refused fields can be put right.
        std::function<bool(int)> storeOrStay = {};
    };

    RecordNavigator(QWidget& form, QPushButton& previous, QPushButton& next, Steps steps);

    int Current() const { return current_; }
    // Shows the record without storing the one shown; out of range does nothing.
    void GoTo(int record);
    void Previous() { Step(-1); }
    void Next() { Step(1); }
    // Both buttons, and with them the keys, on or off (an editor opened on a fixed record).
    void SetEnabled(bool enabled);

  private:
    void Step(int delta);

    QPushButton& previous_;
    QPushButton& next_;
    Steps steps_;
    int current_ = 0;
};
