// The main window's "Datei" menu: new, open and save the layout, its companion files, the loco
// import, the two exports, printing the track plan, and "Ende".

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QToolBar>

#include "model/Baan.h"
#include "model/MessageBoxes.h"
#include "model/MessageTable.h"
#include "model/Opties.h"
#include "model/Seinhuis.h"
#include "model/Wissel.h"
#include "operation/Dienstregeling.h"
#include "operation/Lok.h"
#include "operation/Prog.h"
#include "operation/Treinen.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"
#include "ui/Spoorwin.h"

namespace {

// Builds the "Datei" menu with its two speed bar buttons and carries out the commands behind them.
// Most commands ask for a file name, keep it in layout_->FileNames and hand it to the store
// concerned; the companion files do this through RunFileCommand. The bits in modifiedFlags_ tell
// which stores have unsaved edits: a successful save clears its bits, and SaveChangesFirst asks
// about them before New or Open replaces the layout. Commands that replace a store are barred in
// GO twice, by ShowFileCommands disabling them and by a mode check in their handlers.
QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

}  // namespace

// The object names matter beyond this method: ShowFileCommands finds the two train items by
// theirs. The speed bar must already hold its other buttons, because the open and save buttons are
// placed in front of the first one.
void THoofdForm::CreateFileMenu(QMenu* menu) {
    QAction* newLayout = AddItem(menu, "NieuweBaan1", "&Neue Anlage");
    connect(newLayout, &QAction::triggered, this, &THoofdForm::sbFileNewClick);
    QAction* openLayout = AddItem(menu, "BaanLaden1", "Anlage &Lesen");
    connect(openLayout, &QAction::triggered, this, &THoofdForm::sbFileOpenClick);
    connect(AddItem(menu, "BaanBewaren1", "Anlage &Speichern"), &QAction::triggered, this,
            &THoofdForm::sbFileSaveClick);
    QMenu* exports = menu->addMenu(QStringLiteral("Ex&portieren"));
    exports->menuAction()->setObjectName(QStringLiteral("Export1"));
    connect(AddItem(exports, "exportLok", "Lokdaten"), &QAction::triggered, this,
            &THoofdForm::exportLokClick);
    connect(AddItem(exports, "Magnetartikel1", "Magnetartikel"), &QAction::triggered, this,
            &THoofdForm::Magnetartikel1Click);
    menu->addSeparator();
    QAction* importLocos = AddItem(menu, "L1", "Loks importieren");
    connect(importLocos, &QAction::triggered, this, &THoofdForm::L1Click);
    QAction* readMacros = AddItem(menu, "MacrosLaden1", "&Makros lesen");
    connect(readMacros, &QAction::triggered, this, &THoofdForm::MacrosLaden1Click);
    connect(AddItem(menu, "MacrosBewaren1", "Makros speichern"), &QAction::triggered, this,
            &THoofdForm::MacrosBewaren1Click);
    QAction* readTimetable = AddItem(menu, "Dienstregelingladen1", "&Fahrplan lesen");
    connect(readTimetable, &QAction::triggered, this, &THoofdForm::Dienstregelingladen1Click);
    connect(AddItem(menu, "Dienstregelingbewaren1", "Fahrplan speichern"), &QAction::triggered,
            this, &THoofdForm::Dienstregelingbewaren1Click);
    QAction* readPanels = AddItem(menu, "Seinhuizenladen1", "Stellwerke lesen");
    connect(readPanels, &QAction::triggered, this, &THoofdForm::Seinhuizenladen1Click);
    connect(AddItem(menu, "Seinhuizenbewaren1", "Stellwerke speichern"), &QAction::triggered,
            this, &THoofdForm::Seinhuizenbewaren1Click);
    QAction* readTrains = AddItem(menu, "treinenInlezen1", "Züge lesen");
    connect(readTrains, &QAction::triggered, this, &THoofdForm::treinenInlezen1Click);
    connect(AddItem(menu, "Treinenbewaren1", "Züge speichern"), &QAction::triggered, this,
            &THoofdForm::Treinenbewaren1Click);
    menu->addSeparator();
    connect(AddItem(menu, "Afdrukken1", "Gleisplan drucken"), &QAction::triggered, this,
            &THoofdForm::Afdrukken1Click);
    menu->addSeparator();
    // Goes through the window's ordinary close, so it takes the same path as the frame's close
    // button.
    connect(AddItem(menu, "Einde1", "&Ende"), &QAction::triggered, this, &QWidget::close);

    // Everything below is inserted before this action, which gives the order open, save,
    // separator, then the old first button. On an empty bar value(0) is null and the insertions
    // append instead.
    QAction* first = pnlSpeedbar->actions().value(0);
    // The tool bar does not take ownership of inserted actions, so the window is made their parent
    // and frees them.
    sbFileOpen = new QAction(QString::fromUtf8("Anlage öffnen"), this);
    sbFileOpen->setObjectName(QStringLiteral("sbFileOpen"));
    connect(sbFileOpen, &QAction::triggered, this, &THoofdForm::sbFileOpenClick);
    sbFileSave = new QAction(QStringLiteral("Anlage speichern"), this);
    sbFileSave->setObjectName(QStringLiteral("sbFileSave"));
    connect(sbFileSave, &QAction::triggered, this, &THoofdForm::sbFileSaveClick);
    pnlSpeedbar->insertActions(first, {sbFileOpen, sbFileSave});
    pnlSpeedbar->insertSeparator(first);
    // No store is replaced while the layout owner and the stations' threads use them.
    storeReaders_ = {newLayout, openLayout,    sbFileOpen, importLocos,
                     readMacros, readTimetable, readPanels, readTrains};
}

void THoofdForm::ShowFileCommands() {
    const bool idle = mode_ != OperatingMode::GO;
    for (QAction* reader : storeReaders_)
        reader->setEnabled(idle);
    // A client that takes its trains from the server neither reads nor saves them here.
    const bool trainsHere = !(Options.TrainsFromServer != 0 && Options.NetworkClient != 0);
    // This item is also in storeReaders_, so its state has to be set after the loop. For a client
    // with trains from the server in STOP, the loop enables it and this line disables it again.
    findChild<QAction*>(QStringLiteral("treinenInlezen1"))->setEnabled(idle && trainsHere);
    findChild<QAction*>(QStringLiteral("Treinenbewaren1"))->setEnabled(trainsHere);
}

void THoofdForm::ShowCaption(const std::string& fileName) {
    setWindowTitle(QString::fromStdString(baseCaption_ + " [ " + fileName + " ]"));
}

// The layout goes first, and a failure there ends the whole save with false before any companion
// is written. An empty file name means that part is skipped. True says that the layout was written
// or has no name; a companion that fails is seen only in its flag, which stays set.
bool THoofdForm::SaveLayoutAndCompanions() {
    TBestandsNamen& files = layout_->FileNames;
    if (!files.LayoutFileName.empty()) {
        if (!layout_->WriteLayoutFile(files.LayoutFileName)) {
            ShowErrorFmt(GetMessageText(13).c_str(), files.LayoutFileName.c_str(),
                         layout_->LayoutWriteError);
            return false;
        }
        ClearModified(MODIFIED_LAYOUT | MODIFIED_LOCOS);
    }
    // The name is tested first, so no write is tried without one, and the flag goes only after the
    // write succeeded.
    if (!files.MacroFileName.empty() && Macros->WriteFile(files.MacroFileName)) {
        ClearModified(MODIFIED_MACROS);
    }
    if (!files.TimetableFileName.empty() && Timetable->WriteFile(files.TimetableFileName)) {
        ClearModified(MODIFIED_TIMETABLE);
    }
    if (!files.PanelFileName.empty() && SignalBoxPanels->SaveToFile(files.PanelFileName)) {
        ClearModified(MODIFIED_SIGNAL_BOXES);
    }
    return true;
}

// True means the caller may go on and replace the data: nothing was changed, the changes were
// saved, or the operator gave them up. False means stop, after a cancel in either dialog or a
// layout that could not be written.
bool THoofdForm::SaveChangesFirst() {
    // The locos are saved with the layout, so their changes count as the layout's.
    uint16_t asked = modifiedFlags_ & MODIFIED_ASKED_AT_EXIT;
    // With only the locos changed, the question is still asked, and it is about the layout.
    if (modifiedFlags_ & MODIFIED_LOCOS) asked |= MODIFIED_LAYOUT;
    if (asked == 0) return true;
    switch (ShowMessageBox(ExitQuestionText(asked), GetMessageText(20),
                           MessageButtons::YesNoCancel, MessageIcon::Question)) {
        case MessageResult::Yes:
            // A name is needed only when the layout itself is to be saved. With an unnamed layout
            // and just the macros changed, no dialog comes up: the save skips the layout and
            // writes the macros to their own file.
            if (layout_->FileNames.LayoutFileName.empty() && (asked & MODIFIED_LAYOUT)) {
                const std::optional<std::string> name =
                    dialogs_->AskFileName(FileDialog::BaanSave, {}, this);
                // Giving no name counts as cancelling the whole command, so the edits are still
                // there.
                if (!name) return false;
                layout_->FileNames.LayoutFileName = *name;
            }
            return SaveLayoutAndCompanions();
        case MessageResult::No:
            // The operator gave the edits up: what replaces them starts unchanged.
            ClearModified(asked | MODIFIED_LOCOS);
            return true;
        // Cancel, and any other answer, leaves both the data and the flags alone.
        default:
            return false;
    }
}

void THoofdForm::sbFileNewClick() {
    if (mode_ == OperatingMode::GO) return;
    // These are the same bits that SaveChangesFirst looks at, so whenever this is true it does
    // ask. An unchanged layout gets the plain yes or no question below instead, and the operator
    // answers one of the two before anything is cleared.
    const bool unsaved = (modifiedFlags_ & (MODIFIED_ASKED_AT_EXIT | MODIFIED_LOCOS)) != 0;
    if (unsaved) {
        if (!SaveChangesFirst()) return;
    } else if (ShowMessageBox(GetMessageText(15), GetMessageText(1), MessageButtons::YesNo,
                              MessageIcon::Question) != MessageResult::Yes) {
        return;
    }
    // The child windows go before the layout they show is emptied.
    CloseChildWindows();
    layout_->ClearLayout();
    setWindowTitle(QString::fromStdString(baseCaption_ + " [ - ]"));
}

void THoofdForm::sbFileOpenClick() {
    if (mode_ == OperatingMode::GO) return;
    TBestandsNamen& files = layout_->FileNames;
    const std::optional<std::string> name =
        dialogs_->AskFileName(FileDialog::BaanOpen, files.LayoutFileName, this);
    // The file is chosen first, so cancelling that dialog never leads to the save question. The
    // choice must stay in the local variable until SaveChangesFirst is done, because that saves
    // the old layout under files.LayoutFileName; storing it earlier would write the old layout
    // over the file about to be opened.
    if (!name || !SaveChangesFirst()) return;
    files.LayoutFileName = *name;
    if (!layout_->ReadLayoutFile(files.LayoutFileName)) {
        // A refusal the operator was already told about has no code of its own.
        if (layout_->LayoutReadError != 0) {
            ShowErrorFmt(GetMessageText(12).c_str(), files.LayoutFileName.c_str(),
                         layout_->LayoutReadError);
        }
        // After a failed read the caption names no file, and the windows are neither opened nor
        // repainted here.
        setWindowTitle(QString::fromStdString(baseCaption_ + " [ - ]"));
        return;
    }
    ShowCaption(files.LayoutFileName);
    // With no child window open, the track plan is brought up; otherwise the open windows have to
    // be redrawn, as they still show the previous layout.
    if (mdiArea_->subWindowList().isEmpty()) {
        sbRailplanClick();
    } else {
        InvalidateAllWindows();
    }
}

// Asks for a name each time, with the current one as the suggestion, and writes the layout without
// its companion files. The new name stays after a failed write, but the caption and the flag
// change only after a successful one.
void THoofdForm::sbFileSaveClick() {
    TBestandsNamen& files = layout_->FileNames;
    const std::optional<std::string> name =
        dialogs_->AskFileName(FileDialog::BaanSave, files.LayoutFileName, this);
    if (!name) return;
    files.LayoutFileName = *name;
    if (!layout_->WriteLayoutFile(files.LayoutFileName)) {
        ShowErrorFmt(GetMessageText(13).c_str(), files.LayoutFileName.c_str(),
                     layout_->LayoutWriteError);
        return;
    }
    ClearModified(MODIFIED_LAYOUT);
    ShowCaption(files.LayoutFileName);
}

// The name is a reference, and the callers pass a field of layout_->FileNames, so the choice
// outlives the call. False stands for both a cancelled dialog and a run that failed; callers do
// their follow-up, such as clearing a flag, only on true.
bool THoofdForm::RunFileCommand(FileDialog dialog, std::string& name,
                                const std::function<bool(const std::string&)>& run) {
    const std::optional<std::string> chosen = dialogs_->AskFileName(dialog, name, this);
    if (!chosen) return false;
    // The name is kept even when the file then fails: the next dialog starts with it.
    name = *chosen;
    return run(name);
}

void THoofdForm::MacrosLaden1Click() {
    if (mode_ == OperatingMode::GO) return;
    RunFileCommand(FileDialog::MacroOpen, layout_->FileNames.MacroFileName,
                   [](const std::string& name) { return Macros->ReadFile(name); });
}

void THoofdForm::MacrosBewaren1Click() {
    if (RunFileCommand(FileDialog::MacroSave, layout_->FileNames.MacroFileName,
                       [](const std::string& name) { return Macros->WriteFile(name); })) {
        ClearModified(MODIFIED_MACROS);
    }
}

void THoofdForm::Dienstregelingladen1Click() {
    if (mode_ == OperatingMode::GO) return;
    RunFileCommand(FileDialog::DienstOpen, layout_->FileNames.TimetableFileName,
                   [](const std::string& name) { return Timetable->ReadFile(name); });
}

void THoofdForm::Dienstregelingbewaren1Click() {
    if (RunFileCommand(FileDialog::DienstSave, layout_->FileNames.TimetableFileName,
                       [](const std::string& name) { return Timetable->WriteFile(name); })) {
        ClearModified(MODIFIED_TIMETABLE);
    }
}

void THoofdForm::Seinhuizenladen1Click() {
    if (mode_ == OperatingMode::GO || !SignalBoxPanels) return;
    if (RunFileCommand(FileDialog::SeinhuisOpen, layout_->FileNames.PanelFileName,
                       [](const std::string& name) {
                           return SignalBoxPanels->LoadFromFile(name);
                       })) {
        // Only a successful load enables the button; a cancel or a failure leaves it as it was.
        sbSeinhuis->setEnabled(true);
    }
}

void THoofdForm::Seinhuizenbewaren1Click() {
    if (!SignalBoxPanels) return;
    // The panels' flag stays: the exit question still lists them.
    RunFileCommand(FileDialog::SeinhuisSave, layout_->FileNames.PanelFileName,
                   [](const std::string& name) { return SignalBoxPanels->SaveToFile(name); });
}

void THoofdForm::treinenInlezen1Click() {
    if (mode_ == OperatingMode::GO || !Trains) return;
    // The same condition under which ShowFileCommands disables the item: such a client's trains
    // come from the server.
    if (Options.NetworkClient != 0 && Options.TrainsFromServer != 0) return;
    if (RunFileCommand(FileDialog::OpenTrein, layout_->FileNames.TrainFileName,
                       [](const std::string& name) { return Trains->ReadTrainFile(name); })) {
        toolWindows_->RefreshTrains();
    }
}

void THoofdForm::Treinenbewaren1Click() {
    if (!Trains) return;
    RunFileCommand(FileDialog::SaveTreinen, layout_->FileNames.TrainFileName,
                   [](const std::string& name) { return Trains->WriteTrainFile(name); });
}

void THoofdForm::L1Click() {
    if (mode_ == OperatingMode::GO) return;
    const std::optional<std::string> name = dialogs_->AskFileName(FileDialog::OpenLoks, {}, this);
    if (!name) return;
    // The layout's own loco file name stays: the imported locos are saved into it.
    const int code = Locos->ReadLocoFile(nullptr, TLoks::ImportVersion, *name);
    if (code != 0) ShowErrorFmt(GetMessageText(12).c_str(), name->c_str(), code);
}

void THoofdForm::exportLokClick() {
    if (const std::optional<std::string> name =
            dialogs_->AskFileName(FileDialog::SaveExportLok, "Quorailix_LokExport", this)) {
        Locos->ExportLocoCsv(*name);
    }
}

void THoofdForm::Magnetartikel1Click() {
    if (const std::optional<std::string> name =
            dialogs_->AskFileName(FileDialog::SaveExportLok, "Quorailix_MagnetExport", this)) {
        Turnouts->ExportCsv(*name);
    }
}

void THoofdForm::Afdrukken1Click() {
    QPrinter printer;
    if (dialogs_->AskPrinter(printer, this)) PrintTrackPlan(printer);
}

// Prints one plan: the first visible track plan window in the area's list, by default in order of
// creation. Other kinds of window fail the cast and are passed over. False means there was no such
// window, it had no image, or the printer could not be started or finished.
bool THoofdForm::PrintTrackPlan(QPrinter& printer) {
    for (QMdiSubWindow* frame : mdiArea_->subWindowList()) {
        auto* window = qobject_cast<TfrmSpoor*>(frame->widget());
        if (!window || !window->isVisible()) continue;
        // Must run before the image is fetched, so that the page gets the picture this paint
        // leaves behind.
        window->FormPaint();
        const QImage& plan = window->BackingImage();
        if (plan.isNull()) return false;
        QPainter page;
        if (!page.begin(&printer)) return false;
        const QRect area = page.viewport();
        // The plan fills the page as far as its proportions allow, growing or shrinking. An image
        // of 2000 by 1000 on an area of 5000 by 7000 becomes 5000 by 2500, placed at the top left.
        const QSize scaled = plan.size().scaled(area.size(), Qt::KeepAspectRatio);
        page.drawImage(QRect(area.topLeft(), scaled), plan);
        return page.end();
    }
    return false;
}
