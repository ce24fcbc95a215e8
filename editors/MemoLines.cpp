/*
 * Maps the lines of a text memo to numbers and leads the user to the line that was refused.
 */
#include "editors/MemoLines.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include "model/MainWindowInterface.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"

QStringList MemoLines(const QPlainTextEdit& memo) {
    // Empty lines are kept, so an index here equals the block number that CaretLine returns.
    return memo.toPlainText().split(QLatin1Char('\n'));
}

int CaretLine(const QPlainTextEdit& memo) {
    return memo.textCursor().blockNumber();
}

void PutCaretOnLine(QPlainTextEdit& memo, int line) {
    const QTextBlock block = memo.document()->findBlockByNumber(line);
    // A line past the end leaves the caret where it is.
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    memo.setTextCursor(cursor);
    memo.ensureCursorVisible();
}

void RefuseLine(QWidget& form, QPlainTextEdit& memo, const LineRefusal& refusal,
                int syntaxMessage, int captionMessage) {
    if (refusal.range) {
        Refused(form, refusal.range);
    } else if (MainWindowInterface* main = MainWindow()) {
        main->ShowMessageBox(FormatText(GetMessageText(syntaxMessage).c_str(), refusal.line),
                             GetMessageText(captionMessage), MessageButtons::Ok,
                             MessageIcon::Exclamation);
    }
    memo.setFocus();
    PutCaretOnLine(memo, refusal.line - 1);
}
