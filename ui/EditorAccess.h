#pragma once

struct WizardMarks;

// The editors that the track window's edit tools open: the turnout, auxiliary-key, block and
// route editors, the route builder and the route wizard. The main window holds one of these;
// until those windows exist it holds this one, which has none of them: nothing opens, no
// number is reported, and no wizard runs. GUI thread.
class EditorAccess {
  public:
    virtual ~EditorAccess() = default;

    // The turnout editor on accessory n (-1: the first free one), proposing `kind` for a new
    // record; the number it reports, -1 for none. `browse`: the number may be typed and
    // "Vorige"/"Nächste" move through the accessories.
    virtual int EditTurnout(int /*n*/, int /*kind*/, bool /*browse*/ = false) { return -1; }
    virtual void EditAuxKey(int /*key*/) {}
    virtual void ShowBlockDialog(int /*block*/) {}
    // The route editor on a stored route, without browsing and with its number fixed.
    virtual void OpenRouteEditor(int /*route*/) {}
    // The route editor from the menu: route 1, its number typed and browsed.
    virtual void BrowseRoutes() {}
    // The route editor on a new route between these ends.
    virtual void OpenNewRouteEditor(int /*start*/, bool /*startIsKey*/, int /*goal*/,
                                    bool /*goalIsKey*/, bool /*shunting*/) {}
    virtual void OpenRouteBuilder(int /*element*/, bool /*startIsSignal*/) {}
    // The route wizard, while it builds a route, takes the clicks on turnouts and blocks.
    virtual bool IsRouteWizardRunning() const { return false; }
    virtual void WizardClickTurnout(int /*element*/, int /*block*/, bool /*rightButton*/) {}
    virtual void WizardClickBlock(int /*block*/, bool /*rightButton*/) {}
    virtual void CloseRouteWizard() {}
    // What the track windows draw over the plan while the wizard runs; null otherwise.
    virtual const WizardMarks* RouteWizardMarks() const { return nullptr; }
    // The panel settings dialog, modal, on panel n (0 to 24), or for -1 on the panel it showed
    // last; false while the dialog does not exist.
    virtual bool EditPanel(int /*n*/) { return false; }
    // The multiple traction dialog, modal, on a leading loco, its top-left corner at (x, y)
    // on the screen.
    virtual void EditTraction(int /*leader*/, int /*x*/, int /*y*/) {}
};
