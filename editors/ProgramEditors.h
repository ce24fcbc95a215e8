#pragma once

#include <QPointer>

#include "ui/EditorAccess.h"

class TfrmMultitractie;
class THoofdForm;

// The program's editors behind the main window's editor interface. Each editor fills its
// entry here as it comes; an entry not filled yet keeps the interface's "nothing opens".
// GUI thread.
class ProgramEditors : public EditorAccess {
  public:
    explicit ProgramEditors(THoofdForm& main) : main_(main) {}

    void EditTraction(int leader, int x, int y) override;

  private:
    THoofdForm& main_;
    QPointer<TfrmMultitractie> traction_;
};
