#pragma once

class THoofdForm;

// Start-up: the editors and the dialogs of this library go into the main window's editor and
// tool-window interfaces and into the stores' dialog hooks. Called once, after the main window
// was made and before it is shown. GUI thread.
//
// Installed so far: the command window (ToolWindow::CommandWindow, Alt+C), the options
// dialog (ToolWindow::Options, "Einstellungen") and the decoder programming
// (ToolWindow::LocoProgramming, "Loks programmieren"), both modal.
void InstallEditors(THoofdForm& main);
