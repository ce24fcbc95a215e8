/*
 * Asks the user before something is deleted; without a main window nobody can be asked, so the
 * answer is no.
 */
#include "editors/DeleteQuestion.h"

#include "model/MainWindowInterface.h"
#include "model/MessageTable.h"

bool ConfirmDelete(int textMessage, int captionMessage) {
    MainWindowInterface* main = MainWindow();
    if (main == nullptr) return false;
    return main->ShowMessageBox(GetMessageText(textMessage), GetMessageText(captionMessage),
                                MessageButtons::OkCancel,
                                MessageIcon::Question) == MessageResult::Ok;
}
