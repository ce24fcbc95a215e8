#pragma once

#include <QStringList>
#include <optional>

#include "editors/Refusal.h"

class QPlainTextEdit;
class QWidget;

// The line editors (timetable rows, macro lines) read their memo line by line and refuse a
// store by the line that is wrong.

// A memo line that cannot be stored: its number from 1 and, for a value out of range, the
// refusal naming it; without one the line's syntax is wrong.
struct LineRefusal {
    int line = 0;
    std::optional<Refusal> range;
    bool operator==(const LineRefusal&) const = default;
};

QStringList MemoLines(const QPlainTextEdit& memo);
// The memo's caret line from 0, and the caret put at the start of a line.
int CaretLine(const QPlainTextEdit& memo);
void PutCaretOnLine(QPlainTextEdit& memo, int line);

// Shows why the line cannot be stored, a syntax error as the editor's message `syntaxMessage`
// (with the line number) captioned `captionMessage`, and puts the caret on the line. GUI
// thread.
void RefuseLine(QWidget& form, QPlainTextEdit& memo, const LineRefusal& refusal,
                int syntaxMessage, int captionMessage);
