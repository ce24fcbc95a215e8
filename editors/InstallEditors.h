#pragma once

class THoofdForm;

// Start-up: the editors and the dialogs of this library go into the main window's editor and
// tool-window interfaces and into the stores' dialog hooks. Called once, after the main window
// was made and before it is shown. GUI thread.
//
// Installed so far: the command window (ToolWindow::CommandWindow, Alt+C); the loco data
// dialog (TLoks::OpenLocoDialog and the address capture), the train dialog
// (TTreinen::EditTrain) and the multiple traction dialog (EditorAccess::EditTraction); the
// turnout editor; the block dialog (EditorAccess::ShowBlockDialog); the sensor bus dialog
// (ToolWindow::SensorBus); the auxiliary-key editor, the panel settings dialog, the overview
// (ToolWindow::Overviews), the search window (ToolWindow::Search), the options dialog
// (ToolWindow::Options), decoder programming (ToolWindow::LocoProgramming), the timetable
// editor (a new one per "Fahrplan"), the macro editor and the shadow-station dialog.
void InstallEditors(THoofdForm& main);
