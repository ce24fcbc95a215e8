/*
 * Converts between stored numbers and the text of edit fields, ignoring blanks around typed text.
 */
#include "editors/NumberFields.h"

namespace {

int WholeNumberOr(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

QString ShowRecordNumber(int index) {
    return QString::number(index < 0 ? 0 : index + 1);
}

int ReadRecordNumber(const QString& text) {
    // Empty text falls back to 0 and so gives -1.
    return WholeNumberOr(text, 0) - 1;
}

int ReadCount(const QString& text, int fallback) {
    return WholeNumberOr(text, fallback);
}
