#pragma once

#include <QPointer>

#include "editors/Hulptoets.h"
#include "editors/SeinhuisEdit.h"
#include "ui/EditorAccess.h"

class THoofdForm;

// The program's editors behind the main window's editor interface. Each editor fills its
// entry here as it comes; an entry not filled yet keeps the interface's "nothing opens".
// GUI thread.
class ProgramEditors : public EditorAccess {
  public:
    explicit ProgramEditors(THoofdForm& main) : main_(main) {}

    // The menu opens the key shown last and browses; a key cell opens its own key only.
    void EditAuxKey(int key) override;
    void SetAuxKeyEditor(TfrmHulptoets* editor) { auxKeyEditor_ = editor; }
    bool EditPanel(int n) override;
    void SetPanelEditor(TfrmSeinhuisEdit* editor) { panelEditor_ = editor; }

  private:
    QPointer<TfrmHulptoets> auxKeyEditor_;
    QPointer<TfrmSeinhuisEdit> panelEditor_;
    [[maybe_unused]] THoofdForm& main_;
};
