#pragma once

#include <QString>

// The number boxes of the record editors. A record number is shown as its index plus 1, "0"
// for none; reading turns "0" into -1 and any other text into its value minus 1, where a text
// that is not a whole number counts as 0 (so it too reads as none).
QString ShowRecordNumber(int index);
int ReadRecordNumber(const QString& text);

// Counts, times and speeds are shown as stored; a text that is not a whole number reads as
// the field's own default.
int ReadCount(const QString& text, int fallback);
