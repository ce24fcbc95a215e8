#pragma once

#include <functional>
#include <optional>

#include "model/Myfont.h"

class QWidget;

// A font dialog: starts with a font and answers the chosen one, or nothing when the user
// cancels. Dialogs take one so that tests can answer in place of the user. GUI thread.
using FontChooser = std::function<std::optional<TMyFont>(const TMyFont& start, QWidget* parent)>;

// The program's: Qt's font dialog. Face, size and style come from the dialog; colours and
// the turning angle stay those of the starting font.
std::optional<TMyFont> ChooseFontWithDialog(const TMyFont& start, QWidget* parent);
