// The main window's loco windows, clock window and sound window.

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>

#include "model/Baan.h"
#include "model/Opties.h"
#include "operation/Geluid.h"
#include "operation/GeluidSpelen.h"
#include "operation/Klok.h"
#include "ui/GeluidSpeler.h"
#include "ui/Geluiden.h"
#include "ui/Hoofdwin.h"
#include "ui/Klokwin.h"
#include "ui/Lokwin.h"
#include "ui/ModifiedFlags.h"

// Creates the loco, clock and sound buttons and manages the windows behind them. CreateToolWindows
// must run before CreateWindowButtons, which places its buttons around sbKlok and sbGeluidEdit.
// Loco windows are not kept in a list of their own but looked up among the MDI area's subwindows.
// The clock is a single window, tracked by frmKlok_, and its button follows the window's life.
void THoofdForm::CreateToolWindows() {
    const auto add = [this](const char* name, const QString& hint, bool checkable) {
        QAction* button = pnlSpeedbar->addAction(hint);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        button->setCheckable(checkable);
        return button;
    };
    sbLok = add("sbLok", QStringLiteral("Lokfenster"), false);
    connect(sbLok, &QAction::triggered, this, [this] { sbLokClick(); });
    sbKlok = add("sbKlok", QStringLiteral("Uhr"), true);
    connect(sbKlok, &QAction::triggered, this, &THoofdForm::sbKlokClick);
    sbGeluidEdit = add("sbGeluidEdit", QString::fromUtf8("Geräusch wählen"), false);
    sbGeluid = add("sbGeluid", QString::fromUtf8("Letztes Geräusch abspielen"), false);
    connect(sbGeluid, &QAction::triggered, this, [] { SoundOutput->PlaySelectedSound(); });
    mnuNieuwLok = new QAction(QStringLiteral("Neues Lokfenster"), this);
    mnuNieuwLok->setObjectName(QStringLiteral("mnuNieuwLok"));
    // Goes before the present second item and so becomes the second; in a shorter menu value(1) is
    // null and the item is appended.
    windowMenu_->insertAction(windowMenu_->actions().value(1), mnuNieuwLok);
    connect(mnuNieuwLok, &QAction::triggered, this, [this] { sbLokClick(); });

    soundPlayer_ = new TGeluidSpeler(this);
    SoundOutput->SetPlayer(soundPlayer_);
    // The callback lets the sound window mark the layout as modified.
    frmGeluiden_ = new TfrmGeluiden(*Sounds, *SoundOutput, [this] { MarkModified(MODIFIED_LAYOUT); },
                                    this);
    connect(sbGeluidEdit, &QAction::triggered, this, [this] {
        frmGeluiden_->show();
        frmGeluiden_->raise();
    });
}

TfrmLok* THoofdForm::CreateLocoWindow() {
    auto* window = new TfrmLok(*this);
    // Closing a loco window frees it, so pointers to one should not be held for long.
    window->setAttribute(Qt::WA_DeleteOnClose);
    AddChildWindow(window);
    // The window is the context object, so the connection ends with it. Hidden windows skip the
    // refresh.
    connect(this, &THoofdForm::LocoChanged, window, [window](int loco, int bits) {
        if (window->isVisible()) window->RefreshLoco(loco, bits);
    });
    return window;
}

TfrmLok* THoofdForm::sbLokClick() {
    TfrmLok* window = CreateLocoWindow();
    window->SetLoco(0);
    window->parentWidget()->show();
    return window;
}

std::vector<TfrmLok*> THoofdForm::LocoWindows() const {
    std::vector<TfrmLok*> windows;
    for (QMdiSubWindow* frame : mdiArea_->subWindowList()) {
        // The cast gives null for other kinds of window, which are passed over.
        if (auto* window = qobject_cast<TfrmLok*>(frame->widget())) windows.push_back(window);
    }
    return windows;
}

TfrmLok* THoofdForm::FindLocoWindow(int loco) const {
    for (TfrmLok* window : LocoWindows()) {
        if (window->Loco() == loco) return window;
    }
    return nullptr;
}

TfrmLok* THoofdForm::ShowLocoWindow(int loco) {
    const std::vector<TfrmLok*> windows = LocoWindows();
    // Reuses the first loco window whatever it shows. With windows on locos 3 and 5, asking for 7
    // turns the first into 7, whereas ShowLocoWindowAt would open a third.
    TfrmLok* window = windows.empty() ? CreateLocoWindow() : windows.front();
    window->SetLoco(loco);
    window->parentWidget()->show();
    return window;
}

TfrmLok* THoofdForm::ShowLocoWindowAt(int loco, QPoint topLeft) {
    TfrmLok* window = FindLocoWindow(loco);
    if (!window) {
        window = CreateLocoWindow();
        window->SetLoco(loco);
    }
    window->parentWidget()->move(topLeft);
    window->parentWidget()->show();
    return window;
}

TfrmKlok* THoofdForm::ClockWindow() {
    if (!frmKlok_) {
        // The option is read whenever the clock asks, so a later change takes effect in an open
        // window.
        auto* clock = new TfrmKlok(*ModelClock, [] { return Options.NetworkClient != 0; });
        frmKlok_ = clock;
        // Closing frees the window; the button follows, unless a new clock took its place.
        AddChildWindow(clock);
        // The old clock may be destroyed after a new one has been made; frmKlok_ then points to
        // the new one and the button stays down. The captured pointer is compared, not
        // dereferenced, as its object is already going.
        connect(clock, &QObject::destroyed, sbKlok, [this, clock] {
            if (frmKlok_ == nullptr || frmKlok_ == clock) sbKlok->setChecked(false);
        });
    }
    return frmKlok_;
}

// May be null: unlike ClockWindow() it creates nothing.
TfrmKlok* THoofdForm::ExistingClockWindow() const {
    return frmKlok_;
}

void THoofdForm::sbKlokClick() {
    // The click has already flipped the button, so down means open and up means close.
    if (sbKlok->isChecked()) {
        ClockWindow()->parentWidget()->show();
    } else if (frmKlok_) {
        frmKlok_->parentWidget()->close();
    }
}
