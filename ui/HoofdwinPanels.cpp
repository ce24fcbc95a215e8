// The main window's signal-box windows.

#include <QAction>
#include <QMdiSubWindow>

#include "ui/Hoofdwin.h"
#include "ui/Seinhuiswin.h"

// Opens signal-box windows: each click makes a new one on tab 0, hands it to WatchTrackWindow and
// then shows its frame.
TfrmSeinhuis* THoofdForm::CreateSignalBoxWindow(int tab) {
    auto* window = new TfrmSeinhuis(*this, tab);
    WatchTrackWindow(window);
    return window;
}

TfrmSeinhuis* THoofdForm::sbSeinhuisClick() {
    TfrmSeinhuis* window = CreateSignalBoxWindow(0);
    window->parentWidget()->show();
    return window;
}
