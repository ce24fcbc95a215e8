#pragma once

// The shared kit of the editors. Every editor is one form file and one model class:
//
// - The model class holds no widget. It loads a copy of what it edits, validates the copy
//   (answering a Validation: std::nullopt, or the Refusal naming the field and what it allows)
//   and applies it to the stores in one step. Tests drive it headless. CommandoModel is the
//   first: Parse is its validation, Run applies.
// - The form fills its fields from the model, reads them back with the number-field readers,
//   and on OK calls `if (Refused(*this, model.Validate())) return;` before applying, so a
//   refusal stores nothing and the form stays open.
// - Record editors browse with RecordNavigator, ask before deleting with ConfirmDelete, put
//   choices into grid cells with GridCellCombo and open for looking only with ReadOnlyMode.
// - Dialogs take the editors' green with SetDialogGreen, place captions with AddLabel and ask
//   for fonts through FontChooser.
// - Messages go through the main window (MainWindow()), so tests answer them with the
//   recording main window.

#include "editors/DeleteQuestion.h"
#include "editors/DialogColour.h"
#include "editors/FormLabel.h"
#include "editors/GridCellCombo.h"
#include "editors/NumberFields.h"
#include "editors/ReadOnlyMode.h"
#include "editors/RecordNavigator.h"
#include "editors/Refusal.h"
