#pragma once

#include <QPointer>

#include "ui/EditorAccess.h"

class THoofdForm;
class TfrmBlokgegevens;

// The program's editors behind the main window's editor interface. Each editor fills its
// entry here as it comes; an entry not filled yet keeps the interface's "nothing opens".
// GUI thread.
class ProgramEditors : public EditorAccess {
  public:
    explicit ProgramEditors(THoofdForm& main) : main_(main) {}
    ~ProgramEditors() override;

    // The block dialog: block -1 (the main menu) on the block shown last, the number typed
    // and browsed; any other block fixed. Outside edit mode it only shows.
    void ShowBlockDialog(int block) override;
    // The one block dialog, made at its first opening.
    TfrmBlokgegevens& BlockDialog();

  private:
    THoofdForm& main_;
    QPointer<TfrmBlokgegevens> blockDialog_;
};
