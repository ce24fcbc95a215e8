// The main window's group keys and route help key, and its part in the two-click route entry.

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QToolBar>

#include "model/Baan.h"
#include "model/Opties.h"
#include "model/Wissel.h"
#include "ui/Hoofdwin.h"
#include "ui/SymbolSheets.h"
#include "ui/Tselbmp.h"

namespace {

// Styles 4 and 5 are the Swiss panels, whose keys have their own pictures and names.
bool SwissPanels() {
    const int style = Options.DefaultAppearance.Style;
    return style == 4 || style == 5;
}

// Takes the first entry that fits both the key and the panel kind. Without one the icon is null,
// which ApplyGroupKeyPictures tests for.
QIcon PictureOf(GroupKeyButton button, bool swiss) {
    for (const ToolbarPicture& picture : ToolbarPictures) {
        if (picture.button == button && picture.swiss == swiss)
            return QIcon(QPixmap(QString::fromStdString(SymbolFilePath(picture.file))));
    }
    return {};
}

}  // namespace

void THoofdForm::CreateGroupKeyButtons() {
    const auto add = [this](const char* name, const char* hint, auto onToggle) {
        QAction* button = pnlSpeedbar->addAction(QString::fromUtf8(hint));
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(QString::fromUtf8(hint));
        button->setCheckable(true);
        button->setEnabled(false);
        // Connected to toggled, not triggered, so the global follows every change of the button,
        // including a setChecked from code.
        connect(button, &QAction::toggled, this, onToggle);
        return button;
    };
    sbWisselToets = add("sbWisselToets", "Weichengruppentaste",
                        [this](bool down) { TurnoutGroupKey = down ? 1 : 0; });
    sbSRT = add("sbSRT", "Signalgruppentaste", [this](bool down) { SignalGroupKey = down ? 1 : 0; });
    sbRijwegHulpToets = add("sbRijwegHulpToets", "Fahrstrassenhilfstaste",
                            [this](bool down) { RouteHelpKey = down ? 1 : 0; });
}

void THoofdForm::ApplyGroupKeyPictures() {
    const bool swiss = SwissPanels();
    struct Key {
        QAction* button;
        GroupKeyButton picture;
        const char* hint;
        const char* swissHint;
    };
    const std::array<Key, 3> keys = {{
        {sbWisselToets, GroupKeyButton::TurnoutGroup, "Weichengruppentaste", "Steuerungstaste"},
        {sbSRT, GroupKeyButton::SignalGroup, "Signalrücksteltaste", "Signalhalttaste"},
        {sbRijwegHulpToets, GroupKeyButton::RouteHelp, "Fahrstrassenhilfstaste",
         "Notauflösung Fahrstrasse"},
    }};
    for (const Key& key : keys) {
        const QIcon picture = PictureOf(key.picture, swiss);
        // A key without a picture for this style keeps the one it had, while its hint changes all
        // the same.
        if (!picture.isNull()) key.button->setIcon(picture);
        key.button->setToolTip(QString::fromUtf8(swiss ? key.swissHint : key.hint));
    }
}

void THoofdForm::ShowGroupKeyButtons() {
    // The three states are copied before any button is touched, since setChecked can write the
    // globals through the toggled handlers. As each button gets the value of its own global, that
    // write changes nothing.
    const std::array<std::pair<QAction*, bool>, 3> keys = {{
        {sbWisselToets, TurnoutGroupKey != 0},
        {sbSRT, SignalGroupKey != 0},
        {sbRijwegHulpToets, RouteHelpKey != 0},
    }};
    // Read once, so that all three keys are shown for the same mode even if it changes meanwhile.
    const OperatingMode mode = mode_;
    for (const auto& [button, down] : keys) {
        button->setVisible(mode != OperatingMode::EDIT);
        button->setEnabled(mode == OperatingMode::GO);
        button->setChecked(down);
    }
}

// The global is cleared at once, so code that reads it next finds the key released. The button
// follows later on the GUI thread, which lets other threads call this; if it was down, its handler
// then writes 0 once more.
void THoofdForm::ReleaseRouteHelpKey() {
    RouteHelpKey = 0;
    PostToGuiThread([this] { sbRijwegHulpToets->setChecked(false); });
}

void THoofdForm::RequestRoute(int firstNumber, int firstKind, int secondNumber, int secondKind,
                              bool shunting, int releaseMode, bool redraw, int mode) {
    // Each kind shrinks to one question, whether it equals KNOP::KeyClick; all other kinds become
    // false. The remaining arguments pass through unchanged.
    facade_.RequestRoute(firstNumber, firstKind == KNOP::KeyClick, secondNumber,
                         secondKind == KNOP::KeyClick, shunting, releaseMode, redraw, mode);
}

void THoofdForm::RedrawSignal(int n) {
    // Nothing is painted here: the redraw is left to whatever Turnouts notifies of the change.
    Turnouts->NotifyChanged(n);
}
