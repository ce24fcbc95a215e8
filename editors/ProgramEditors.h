#pragma once

#include <QPointer>

#include "editors/Hulptoets.h"
#include "editors/SeinhuisEdit.h"
#include "ui/EditorAccess.h"

class TfrmMultitractie;
class THoofdForm;
class TfrmWisselEdit;
class TfrmBlokgegevens;
class TfrmStraat;
class TfrmRijwegBouw;
class TfrmRijwegWizard;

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

    int EditTurnout(int n, int kind, bool browse) override;

    void EditTraction(int leader, int x, int y) override;

    // The menu opens the key shown last and browses; a key cell opens its own key only.
    void EditAuxKey(int key) override;
    void SetAuxKeyEditor(TfrmHulptoets* editor) { auxKeyEditor_ = editor; }
    bool EditPanel(int n) override;

    // Outside EDIT the route editor opens only to look.
    void OpenRouteEditor(int route) override;
    void BrowseRoutes() override;
    void OpenNewRouteEditor(int start, bool startIsKey, int goal, bool goalIsKey,
                            bool shunting) override;
    // The one route editor, made at its first opening.
    TfrmStraat& RouteEditor();
    void OpenRouteBuilder(int element, bool startIsSignal) override;
    bool IsRouteWizardRunning() const override;
    void WizardClickTurnout(int element, int block, bool rightButton) override;
    void WizardClickBlock(int block, bool rightButton) override;
    void CloseRouteWizard() override;
    const WizardMarks* RouteWizardMarks() const override;
    void SetPanelEditor(TfrmSeinhuisEdit* editor) { panelEditor_ = editor; }

  private:
    // Made on first use, owned by the main window.
    TfrmWisselEdit& TurnoutEditor();

    THoofdForm& main_;
    QPointer<TfrmWisselEdit> turnoutEditor_;
    QPointer<TfrmMultitractie> traction_;
    QPointer<TfrmHulptoets> auxKeyEditor_;
    QPointer<TfrmSeinhuisEdit> panelEditor_;
    QPointer<TfrmBlokgegevens> blockDialog_;
    QPointer<TfrmStraat> routeEditor_;
    QPointer<TfrmRijwegBouw> routeBuilder_;
    QPointer<TfrmRijwegWizard> routeWizard_;
};
