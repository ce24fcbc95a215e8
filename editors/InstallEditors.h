#pragma once

class THoofdForm;

// Start-up: the editors and the dialogs of this library go into the main window's editor and
// tool-window interfaces and into the stores' dialog hooks. Called once, after the main window
// was made and before it is shown. GUI thread.
//
// Installed so far: the command window (ToolWindow::CommandWindow, Alt+C), the timetable
// editor (a new one per "Fahrplan"), the macro editor and the shadow-station dialog.
void InstallEditors(THoofdForm& main);
