#pragma once

#include "ui/EditorAccess.h"

class THoofdForm;

// The program's editors behind the main window's editor interface. Each editor fills its
// entry here as it comes; an entry not filled yet keeps the interface's "nothing opens".
// GUI thread.
class ProgramEditors : public EditorAccess {
  public:
    explicit ProgramEditors(THoofdForm& main) : main_(main) {}

  private:
    [[maybe_unused]] THoofdForm& main_;
};
