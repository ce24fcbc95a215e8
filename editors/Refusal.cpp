/*
 * Shows the user why a form's values were refused and leads him to the field, found by its object
 * name.
 */
#include "editors/Refusal.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include "model/MainWindowInterface.h"
#include "model/MessageTable.h"

namespace {

// The pages of tab and stacked widgets between the form and the field turn to the field.
void BringForward(QWidget& form, QWidget* field) {
    for (QWidget* w = field; w != nullptr && w != &form; w = w->parentWidget()) {
        // The pages of a QTabWidget sit in a stacked widget inside it. Such a page is turned
        // through the tab widget, so that the tab bar follows; a plain stack is turned directly.
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (stack == nullptr) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
            tabs->setCurrentWidget(w);
        } else {
            stack->setCurrentWidget(w);
        }
    }
}

}  // namespace

std::string RefusalMessage(const Refusal& refusal) {
    return refusal.caption + ": " + refusal.allowed;
}

bool Refused(QWidget& form, const Validation& validation) {
    if (!validation) return false;
    if (MainWindowInterface* main = MainWindow()) {
        main->ShowMessageBox(RefusalMessage(*validation), GetMessageText(0), MessageButtons::Ok,
                             MessageIcon::Exclamation);
    }
    auto* field = form.findChild<QWidget*>(QString::fromStdString(validation->control));
    // Still a refusal: a control name that matches no widget costs only the jump to the field, and
    // the caller must not store.
    if (field == nullptr) return true;
    BringForward(form, field);
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    return true;
}
