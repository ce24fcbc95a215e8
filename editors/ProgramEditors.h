#pragma once

#include <QPointer>

#include "ui/EditorAccess.h"

class TfrmMultitractie;
class THoofdForm;
class TfrmWisselEdit;

// The program's editors behind the main window's editor interface. Each editor fills its
// entry here as it comes; an entry not filled yet keeps the interface's "nothing opens".
// GUI thread.
class ProgramEditors : public EditorAccess {
  public:
    explicit ProgramEditors(THoofdForm& main) : main_(main) {}
    ~ProgramEditors() override;

    int EditTurnout(int n, int kind, bool browse) override;

    void EditTraction(int leader, int x, int y) override;

  private:
    // Made on first use, owned by the main window.
    TfrmWisselEdit& TurnoutEditor();

    THoofdForm& main_;
    QPointer<TfrmWisselEdit> turnoutEditor_;
    QPointer<TfrmMultitractie> traction_;
};
