/*
 * Shows one timetable at a time in one of two modes, depending on whether the main window reports
 * GO. Outside GO the window is a form: paging to another table or pressing OK runs StoreTable,
 * whose refusal keeps the user on the table. In GO the memo is read-only and shows the table's
 * current rows, the start, pause and stop buttons work, and the loco can be dragged out of the
 * window. The navigator holds the slot that Slot and Table read, so it must exist before the first
 * showing.
 */
#include "editors/DienstRegEdit.h"

#include <QButtonGroup>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "editors/EditorKit.h"
#include "editors/MemoLines.h"
#include "model/MainWindowInterface.h"
#include "model/Notifications.h"
#include "operation/Klok.h"
#include "ui/Dpi.h"

namespace {

constexpr int DeleteQuestion = 40;
constexpr int DeleteCaption = 41;

// Without a main window this is false, so the window then behaves as an edit form.
bool InGo() {
    const MainWindowInterface* main = MainWindow();
    return main != nullptr && main->GetOperatingMode() == OperatingMode::GO;
}

QToolButton* SpeedButton(const char* name, const QString& text, const char* hint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(QString::fromUtf8(hint));
    return button;
}

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TfrmDienstRegEdit::TfrmDienstRegEdit(DIENSTREGELING& timetable, const KLOK& clock,
                                     std::function<void()> markModified, QCursor dragCursor,
                                     QWidget* parent)
    : QWidget(parent),
      lblNummer(new QLabel(QStringLiteral("Fahrplan:"), this)),
      edMacroInEdit(new QLineEdit(this)),
      edTreinnaam(new QLineEdit(this)),
      edLoknum(new QLineEdit(this)),
      edHerhaal(new QLineEdit(this)),
      mmoRegels(new QPlainTextEdit(this)),
      lblDezeTabel(new QLabel(QStringLiteral("Diese Tabelle"), this)),
      lblAlleTabellen(new QLabel(QStringLiteral("Alle Tabellen"), this)),
      btnStart(SpeedButton("btnStart", QStringLiteral("▶"), "Start diese Tabelle", this)),
      btnPause(SpeedButton("btnPause", QStringLiteral("❚❚"), "Hale diese Tabelle", this)),
      btnStop(SpeedButton("btnStop", QStringLiteral("■"), "Stop und reset diese Tabelle", this)),
      btnStartAll(SpeedButton("btnStartAll", QStringLiteral("▶"), "Start alle Tabellen", this)),
      btnPauseAll(SpeedButton("btnPauseAll", QStringLiteral("❚❚"), "Halte alle Tabellen", this)),
      btnStopAll(
          SpeedButton("btnStopAll", QStringLiteral("■"), "Stop und reset alle Tabellen", this)),
      btnZoek(SpeedButton("btnZoek", QStringLiteral("?"), "Suche Zeile bei diesem Zug", this)),
      btnPrev(new QPushButton(QStringLiteral("Vorige"), this)),
      btnNext(new QPushButton(QStringLiteral("Nächste"), this)),
      btnWis(new QPushButton(QStringLiteral("Löschen"), this)),
      btnCancel(new QPushButton(QStringLiteral("Abbruch"), this)),
      btnBewaar(new QPushButton(QStringLiteral("OK"), this)),
      timetable_(timetable),
      clock_(clock),
      markModified_(std::move(markModified)),
      dragCursor_(std::move(dragCursor)),
      model_(timetable),
      thisTable_(new QButtonGroup(this)),
      allTables_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("frmDienstRegEdit"));
    setWindowTitle(QStringLiteral("Bearbeiten Fahrplan"));
    lblNummer->setObjectName(QStringLiteral("lblNummer"));
    edMacroInEdit->setObjectName(QStringLiteral("edMacroInEdit"));
    edTreinnaam->setObjectName(QStringLiteral("edTreinnaam"));
    edLoknum->setObjectName(QStringLiteral("edLoknum"));
    edHerhaal->setObjectName(QStringLiteral("edHerhaal"));
    mmoRegels->setObjectName(QStringLiteral("mmoRegels"));
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnWis->setObjectName(QStringLiteral("btnWis"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnBewaar->setObjectName(QStringLiteral("btnBewaar"));
    edTreinnaam->setMaxLength(static_cast<int>(DienstRegEditModel::NameLength));

    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::Monospace);
    mmoRegels->setFont(courier);
    mmoRegels->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoRegels->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Mouse events in a text edit go to its viewport, so a filter on the memo itself would miss
    // the double-clicks.
    mmoRegels->viewport()->installEventFilter(this);

    lblNummer->setGeometry(8, 8, 60, 20);
    edMacroInEdit->setGeometry(70, 6, 40, 22);
    AddLabel(*this, "Zugname:", {120, 8});
    edTreinnaam->setGeometry(180, 6, 90, 22);
    AddLabel(*this, "Loknummer:", {280, 8});
    edLoknum->setGeometry(360, 6, 60, 22);
    AddLabel(*this, "Wiederhole jede", {8, 38});
    edHerhaal->setGeometry(110, 36, 50, 22);
    AddLabel(*this, "min.", {166, 38});
    lblDezeTabel->setGeometry(8, 66, 120, 16);
    lblAlleTabellen->setGeometry(150, 66, 120, 16);
    int x = 8;
    // A button group is exclusive by default: checking one of the three releases the other two, so
    // they show a single state.
    for (QToolButton* button : {btnStart, btnPause, btnStop}) {
        button->setCheckable(true);
        thisTable_->addButton(button);
        button->setGeometry(x, 84, 28, 24);
        x += 30;
    }
    x = 150;
    for (QToolButton* button : {btnStartAll, btnPauseAll, btnStopAll}) {
        button->setCheckable(true);
        allTables_->addButton(button);
        button->setGeometry(x, 84, 28, 24);
        x += 30;
    }
    btnZoek->setGeometry(300, 84, 28, 24);
    mmoRegels->setGeometry(8, 114, 414, 290);
    x = 8;
    for (QPushButton* button : {btnPrev, btnNext, btnWis, btnCancel, btnBewaar}) {
        button->setGeometry(x, 414, 78, 26);
        x += 84;
    }

    // The store step is empty because storing happens in the check below, which can answer false
    // when the table is refused.
    navigator_ = new RecordNavigator(*this, *btnPrev, *btnNext,
                                     {.count = [] { return DIENSTREGELING::SlotCount; },
                                      .store = [](int) {},
                                      .show = [this](int) { ShowTable(); }});
    // Outside GO the edits are stored first; in GO the rows cannot be edited.
    navigator_->SetCheck([this](int) { return InGo() || StoreTable(); });
    // textEdited reports typing only, not setText, so ShowTable can fill in the number without
    // starting another page change. A text that gives no slot leaves the shown table in place.
    connect(edMacroInEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int slot = DienstRegEditModel::SlotOf(text.toStdString());
        if (slot >= 0) navigator_->GoTo(slot);
    });
    connect(btnBewaar, &QPushButton::clicked, this, [this] { btnBewaarClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWindow(); });
    connect(btnWis, &QPushButton::clicked, this, [this] { btnWisClick(); });

    // Wraps a step for the shown table: it runs only in GO and only if the slot holds a table, so
    // the steps can take a reference.
    const auto onTable = [this](QToolButton* button, auto step) {
        connect(button, &QToolButton::clicked, this, [this, step] {
            if (DIENSTTABEL* table = InGo() ? Table() : nullptr) step(*table);
        });
    };
    onTable(btnStart, [](DIENSTTABEL& table) { table.Start(); });
    onTable(btnPause, [](DIENSTTABEL& table) { table.Halt(); });
    // The halt follows the reset, so halting has the last word on the table's state.
    onTable(btnStop, [this](DIENSTTABEL& table) {
        table.Reset(false, clock_.MinutesOfDay());
        table.Halt();
    });
    onTable(btnZoek, [this](DIENSTTABEL& table) {
        if (TimetableBlocksInterface* blocks = timetable_.Neighbours().blocks)
            table.FindRowOfLoco(*blocks);
    });
    // The buttons for all tables include the shown one, so its own button is set to match.
    // setChecked does not emit clicked, so the step for the single table does not run as well.
    const auto onAll = [this](QToolButton* button, QToolButton* shown, auto step) {
        connect(button, &QToolButton::clicked, this, [this, shown, step] {
            if (!InGo()) return;
            step();
            shown->setChecked(true);
        });
    };
    onAll(btnStartAll, btnStart, [this] { timetable_.StartAll(); });
    onAll(btnPauseAll, btnPause, [this] { timetable_.HaltAll(); });
    onAll(btnStopAll, btnStop, [this] {
        timetable_.ResetAll(false, clock_.MinutesOfDay());
        timetable_.HaltAll();
    });
}

int TfrmDienstRegEdit::Slot() const {
    return navigator_->Current();
}

DIENSTTABEL* TfrmDienstRegEdit::Table() const {
    return timetable_.GetTable(Slot());
}

// Fills the window from the store in two passes. The model's texts go in first, in either mode; in
// GO RefreshRows then replaces the memo with the rows and the marker of the current one.
void TfrmDienstRegEdit::ShowTable() {
    const TimetableFields fields = model_.Load(Slot());
    // While the number is typed it stays as it is.
    if (DienstRegEditModel::SlotOf(edMacroInEdit->text().toStdString()) != Slot())
        edMacroInEdit->setText(Utf8(fields.number));
    edTreinnaam->setText(Utf8(fields.trainName));
    edLoknum->setText(Utf8(fields.loco));
    edHerhaal->setText(Utf8(fields.repeat));
    QStringList lines;
    for (const std::string& line : fields.lines)
        lines << Utf8(line);
    mmoRegels->setPlainText(lines.join(QLatin1Char('\n')));

    // The mode is read at each showing of a table, and this is where the controls are switched:
    // deleting and editing rows outside GO, the running buttons inside it.
    const bool go = InGo();
    btnWis->setEnabled(!go);
    mmoRegels->setReadOnly(go);
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblDezeTabel, lblAlleTabellen, btnStart, btnPause, btnStop,
                                         btnStartAll, btnPauseAll, btnStopAll, btnZoek})
        w->setEnabled(go);
    const DIENSTTABEL* table = Table();
    if (!go || table == nullptr) return;
    RefreshRows(Slot());
    (table->Running != 0 ? btnStart : btnPause)->setChecked(true);
}

// Redraws the memo from the table's rows and ignores calls for a slot that is not on show. A slot
// without a table leaves the memo empty.
void TfrmDienstRegEdit::RefreshRows(int slot) {
    // Outside GO the memo holds the user's edits.
    if (slot != Slot() || !InGo()) return;
    const DIENSTTABEL* table = Table();
    QStringList lines;
    if (table != nullptr) {
        // The row count is capped at the capacity so that the index stays within Rows.
        for (int row = 0; row < std::min<int>(table->RowCount, DIENSTTABEL::RowCapacity); ++row) {
            const TABELREGEL& r = table->Rows[row];
            // An unset row still takes up a line. This keeps the line number equal to the row
            // index, which the double-click in eventFilter relies on.
            if (!r.IsSet()) {
                lines << QString();
                continue;
            }
            const QString marker =
                row == table->CurrentRow ? QStringLiteral(">") : QStringLiteral(" ");
            // Every set row gets two characters in front, so the columns stay aligned: "> " for
            // the current row, two blanks for the others.
            lines << marker + QLatin1Char(' ') + Utf8(r.FormatRow());
        }
    }
    mmoRegels->setPlainText(lines.join(QLatin1Char('\n')));
}

// Collects the texts and lets the model store them. True means stored; false means the user has
// been shown a refusal, and callers must then stay on the table. The layout is marked as modified
// only after a success.
bool TfrmDienstRegEdit::StoreTable() {
    TimetableFields fields;
    fields.number = edMacroInEdit->text().toStdString();
    fields.trainName = edTreinnaam->text().toStdString();
    fields.loco = edLoknum->text().toStdString();
    fields.repeat = edHerhaal->text().toStdString();
    for (const QString& line : MemoLines(*mmoRegels))
        fields.lines.push_back(line.toStdString());
    const auto stored = model_.Store(fields);
    if (const auto* refusal = std::get_if<Refusal>(&stored)) {
        Refused(*this, *refusal);
        return false;
    }
    // A refused line is reported separately from a refused field, because it has to be pointed out
    // within the memo.
    if (const auto* refusal = std::get_if<LineRefusal>(&stored)) {
        RefuseLine(*this, *mmoRegels, *refusal, DienstRegEditModel::SyntaxMessage,
                   DienstRegEditModel::SyntaxCaption);
        return false;
    }
    if (markModified_) markModified_();
    return true;
}

// In GO there is nothing to store, so OK just closes. Otherwise a refusal keeps the window open
// with the user's text.
void TfrmDienstRegEdit::btnBewaarClick() {
    if (InGo() || StoreTable()) CloseWindow();
}

// The table to delete is the one in the number box, read before the question is asked. If the text
// gives no slot, nothing is deleted, and ShowTable puts the shown table's number back.
void TfrmDienstRegEdit::btnWisClick() {
    const int slot = DienstRegEditModel::SlotOf(edMacroInEdit->text().toStdString());
    if (!ConfirmDelete(DeleteQuestion, DeleteCaption)) return;
    if (slot >= 0) {
        if (markModified_) markModified_();
        timetable_.DeleteTable(slot);
    }
    ShowTable();
}

void TfrmDienstRegEdit::CloseWindow() {
    // As an MDI child the frame closes with it.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        frame->close();
    } else {
        close();
    }
}

void TfrmDienstRegEdit::MoveCurrentRow(int line) {
    DIENSTTABEL* table = Table();
    if (table == nullptr || line < 0 || line >= DIENSTTABEL::RowCapacity) return;
    table->CurrentRow = static_cast<uint8_t>(line);
    PostTimetableChanged(Slot());
}

bool TfrmDienstRegEdit::eventFilter(QObject* watched, QEvent* e) {
    if (watched == mmoRegels->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        // The block number counts lines from 0, just as the rows do. The event still goes on to
        // the base class, so the memo also handles the double-click in its usual way.
        MoveCurrentRow(mmoRegels->cursorForPosition(mouse->position().toPoint()).blockNumber());
    }
    return QWidget::eventFilter(watched, e);
}

// Remembers where a possible drag begins. Only presses that no child widget has taken arrive here,
// so selecting text in the memo or an edit box starts no drag. Forgetting the old point first
// keeps a press with another button from continuing an earlier one.
void TfrmDienstRegEdit::mousePressEvent(QMouseEvent* e) {
    dragFrom_.reset();
    if (e->button() == Qt::LeftButton && InGo() && Table() != nullptr)
        dragFrom_ = e->position().toPoint();
    QWidget::mousePressEvent(e);
}

void TfrmDienstRegEdit::mouseMoveEvent(QMouseEvent* e) {
    // The distance is the sum of both axes: 3 pixels right and 2 down count as 5. Smaller
    // movements remain an ordinary click.
    if (dragFrom_ && (e->position().toPoint() - *dragFrom_).manhattanLength() >= DragDistance) {
        StartDrag();
        return;
    }
    QWidget::mouseMoveEvent(e);
}

void TfrmDienstRegEdit::mouseReleaseEvent(QMouseEvent* e) {
    dragFrom_.reset();
    QWidget::mouseReleaseEvent(e);
}

// Drags the table's loco as a train number. The starting point is cleared before exec, which
// returns only when the drag is over; the release that ends it may not reach this window, and a
// leftover point would let a later move start another drag.
void TfrmDienstRegEdit::StartDrag() {
    dragFrom_.reset();
    // The table is looked up again, as it may have gone since the press.
    const DIENSTTABEL* table = Table();
    if (table == nullptr) return;
    edDrag_ = {DragTrainNumber, table->Loco};
    // Qt deletes the drag object itself after the drag, so it must not be deleted here or live on
    // the stack.
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeTrackDragData(edDrag_));
    drag->setDragCursor(dragCursor_.pixmap(), Qt::MoveAction);
    drag->exec(Qt::MoveAction);
}

// Each showing loads the table anew, so edits that were left without being stored do not come
// back.
void TfrmDienstRegEdit::showEvent(QShowEvent* e) {
    resize(ScaleByDpi(430), ScaleByDpi(450));
    ShowTable();
    QWidget::showEvent(e);
}
