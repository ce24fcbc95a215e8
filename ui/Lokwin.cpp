/*
 * Drives one loco from a small window with a speed slider, direction and function buttons, a menu,
 * the keyboard and drag and drop. User input becomes requests to the command facade, while the
 * display is painted from the loco store by `RefreshLoco` and `PaintLoco`. Painting must not send
 * commands, so it silences the slider while moving it. A change of loco goes through `SetLoco` and
 * `ReloadLoco`, which renew the picture, the caption and the buttons. The window can stand without
 * a valid loco, which is why the handlers ask `HasLoco` first.
 */
#include "ui/Lokwin.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>
#include <algorithm>

#include "model/Baan.h"
#include "model/LayoutNumbers.h"
#include "model/MessageBoxes.h"
#include "operation/Dienstregeling.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "platform/BinaryFile.h"
#include "platform/Clock.h"
#include "ui/Dpi.h"
#include "ui/Hoofdwin.h"
#include "ui/ModifiedFlags.h"

namespace {

// The typed loco number: two digits, the first typed in any loco window.
std::array<char, 2> TypedDigits = {'0', '0'};
// Index of the digit expected next, 0 or 1. It is shared like the digits, so a number begun in one
// loco window is completed by the next digit typed in another.
int NextDigit = 0;

// Distance the mouse must move from the press, horizontal plus vertical, before a drag starts.
constexpr int DragDistance = 10;
// Time after the loco dialog call during which a left press does not prepare a drag.
constexpr int DoubleClickDragBlockMs = 100;
// Sent in place of direction 0 or 1 to have the loco turned round whatever its present direction.
constexpr int ToggleDirectionCode = 99;
// A dragged number below `LocoCount` is a loco. 1000 to 1063 stand for timetables and 1500 to 1563
// for trains, and `FormDragDrop` looks up their loco.
constexpr int FirstTimetableToken = 1000;
constexpr int FirstTrainToken = 1500;
constexpr int TokenSlots = 64;

QToolButton* Button(QWidget* parent, const char* name, const QString& text, bool checkable) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setCheckable(checkable);
    return button;
}

}  // namespace

TfrmLok::TfrmLok(THoofdForm& main, QWidget* parent)
    : QWidget(parent),
      imgLok(new QLabel(this)),
      btnUp(Button(this, "btnUp", QStringLiteral("+"), false)),
      btnDown(Button(this, "btnDown", QStringLiteral("-"), false)),
      tbSnelheid(new QSlider(Qt::Horizontal, this)),
      sbAchteruit(Button(this, "sbAchteruit", QStringLiteral("R"), true)),
      sbVooruit(Button(this, "sbVooruit", QStringLiteral("V"), true)),
      btnFunktie(Button(this, "btnFunktie", QStringLiteral("Funktion"), true)),
      bntStop(Button(this, "bntStop", QStringLiteral("Stop"), false)),
      btnMenu(Button(this, "btnMenu", QStringLiteral("..."), false)),
      pmLokMenu(new QMenu(this)),
      main_(main) {
    setWindowTitle(QStringLiteral("Lokfenster"));
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    imgLok->setObjectName(QStringLiteral("imgLok"));
    imgLok->setScaledContents(true);
    imgLok->setGeometry(30, 4, 150, 48);
    // Mouse presses on the picture are handled in `eventFilter`, so the picture can be dragged and
    // double-clicked like the window around it.
    imgLok->installEventFilter(this);
    imgLok->hide();
    btnUp->setToolTip(QStringLiteral("Wechsel Loknummer"));
    btnDown->setToolTip(QStringLiteral("Wechsel Loknummer"));
    btnUp->setGeometry(4, 4, 22, 22);
    btnDown->setGeometry(4, 28, 22, 22);
    tbSnelheid->setObjectName(QStringLiteral("tbSnelheid"));
    tbSnelheid->setToolTip(QStringLiteral("Tempo eingeben"));
    tbSnelheid->setPageStep(1);
    tbSnelheid->setTickInterval(1);
    tbSnelheid->setTickPosition(QSlider::TicksBothSides);
    tbSnelheid->setRange(0, 14);
    tbSnelheid->setGeometry(4, 56, 207, 45);
    sbAchteruit->setToolTip(QString::fromUtf8("Rückwärts fahren"));
    // Auto-exclusive buttons with the same parent release each other, so the code only ever checks
    // the wanted direction. The function buttons are not auto-exclusive and stay independent.
    sbAchteruit->setAutoExclusive(true);
    sbVooruit->setAutoExclusive(true);
    sbVooruit->setChecked(true);
    sbAchteruit->setGeometry(184, 4, 26, 22);
    sbVooruit->setGeometry(184, 28, 26, 22);
    btnFunktie->setToolTip(QStringLiteral("Schalte Lokfunktion"));
    btnFunktie->setGeometry(4, 104, 60, 22);
    for (int k = 1; k <= 8; ++k) {
        QToolButton* button = Button(this, "", QStringLiteral("F%1").arg(k), true);
        button->setObjectName(QStringLiteral("sbF%1").arg(k));
        button->setGeometry(66 + (k - 1) % 4 * 28, 104 - (k - 1) / 4 * 0, 26, 22);
        // Buttons 5 to 8 form the second row: F6 goes to x = 66 + 1 * 28 = 94 and y = 130, right
        // below F2.
        if (k > 4) button->move(66 + (k - 5) * 28, 130);
        // Every button gets the click handler and the press and release handlers. `IsMomentary`
        // decides at the time of the event which of them acts, so a change of loco or page needs
        // no rewiring.
        connect(button, &QToolButton::clicked, this, [this, k] { FunctionButtonClick(k); });
        connect(button, &QToolButton::pressed, this, [this, k] { FunctionButtonPress(k, true); });
        connect(button, &QToolButton::released, this,
                [this, k] { FunctionButtonPress(k, false); });
        sbF[k - 1] = button;
    }
    bntStop->setGeometry(180, 104, 30, 22);
    btnMenu->setToolTip(QString::fromUtf8("Menü aufrufen"));
    btnMenu->setGeometry(180, 130, 30, 22);

    Handbetrieb = pmLokMenu->addAction(QStringLiteral("Handbetrieb"));
    Hauptliste = pmLokMenu->addAction(QStringLiteral("Hauptliste"));
    Kalibrierung = pmLokMenu->addAction(QStringLiteral("Kalibrierung"));
    for (QAction* item : {Handbetrieb, Hauptliste, Kalibrierung})
        item->setCheckable(true);
    Multitraktion = pmLokMenu->addAction(QStringLiteral("Multitraktion"));
    Bearbeiten = pmLokMenu->addAction(QStringLiteral("Bearbeiten"));
    // The check marks are read from the record each time the menu opens. `setChecked` does not
    // emit `triggered`, so this does not write anything back.
    connect(pmLokMenu, &QMenu::aboutToShow, this, [this] {
        const LocoRecord* record = HasLoco() ? Locos->GetRecord(loco_) : nullptr;
        Handbetrieb->setChecked(record && record->Manual);
        Hauptliste->setChecked(record && record->Favourite);
        Kalibrierung->setChecked(record && record->AutomaticCalibration);
    });
    connect(Handbetrieb, &QAction::triggered, this, [this](bool on) {
        if (LocoRecord* record = Locos->GetRecord(loco_)) record->Manual = on ? 1 : 0;
        main_.MarkModified(MODIFIED_LOCOS);
        // The caption shows manual mode as "(H)", so it has to be painted again.
        PaintLoco(PaintCaption);
    });
    connect(Hauptliste, &QAction::triggered, this, [this](bool on) {
        if (LocoRecord* record = Locos->GetRecord(loco_)) record->Favourite = on ? 1 : 0;
        main_.MarkModified(MODIFIED_LOCOS);
    });
    connect(Kalibrierung, &QAction::triggered, this, [this](bool on) {
        if (LocoRecord* record = Locos->GetRecord(loco_))
            record->AutomaticCalibration = on ? 1 : 0;
    });
    connect(Multitraktion, &QAction::triggered, this, [this] {
        if (!HasLoco()) return;
        // The dialog opens at the window's top-left corner.
        const QWidget* frame = parentWidget() ? parentWidget() : this;
        const QPoint corner = frame->mapToGlobal(QPoint(0, 0));
        main_.Editors().EditTraction(loco_, corner.x(), corner.y());
    });
    connect(Bearbeiten, &QAction::triggered, this, [this] {
        if (HasLoco()) Locos->OpenLocoDialog(loco_, false, false);
    });

    connect(btnUp, &QToolButton::clicked, this, &TfrmLok::btnUpClick);
    connect(btnDown, &QToolButton::clicked, this, &TfrmLok::btnDownClick);
    connect(bntStop, &QToolButton::clicked, this, &TfrmLok::bntStopClick);
    connect(sbVooruit, &QToolButton::clicked, this, &TfrmLok::sbVooruitClick);
    connect(sbAchteruit, &QToolButton::clicked, this, &TfrmLok::sbAchteruitClick);
    connect(btnFunktie, &QToolButton::clicked, this, &TfrmLok::btnFunktieClick);
    connect(btnMenu, &QToolButton::clicked, this, &TfrmLok::ShowMenu);
    // `valueChanged` also comes from `setValue` in the code, not just from the user; `PaintLoco`
    // has to hold back its own changes.
    connect(tbSnelheid, &QSlider::valueChanged, this, &TfrmLok::tbSnelheidChange);

    // The menu owns this action, so the destructor has to delete it, or the entry would outlive
    // the window.
    windowEntry_ = main_.WindowMenu()->addAction(QStringLiteral("Lok"));
    connect(windowEntry_, &QAction::triggered, this, [this] {
        QWidget* frame = parentWidget() ? parentWidget() : this;
        frame->show();
        frame->raise();
        setFocus();
    });
}

TfrmLok::~TfrmLok() {
    delete windowEntry_;
}

// The highest loco number the buttons, keys and drops may choose. The used count itself is
// allowed: with a count of 5 the numbers 0 to 5 can be reached, but never more than `LocoCount -
// 1`.
int TfrmLok::HighestReachable() {
    return std::min(Locos->GetUsedCount(), LocoCount - 1);
}

// Does not check the number; the callers in this window keep to `HighestReachable`, and the
// display copes with an invalid one through `HasLoco`.
void TfrmLok::SetLoco(int loco) {
    loco_ = static_cast<int16_t>(loco);
    ReloadLoco();
}

void TfrmLok::ReloadLoco() {
    RefreshLoco(loco_, PaintAll);
    // The conditional yields a temporary string, which the const reference keeps alive to the end
    // of the method.
    const std::string& path = HasLoco() ? Locos->GetPicturePath(loco_) : std::string();
    QPixmap picture;
    // Without a path nothing is loaded. If loading fails the label is hidden and gets an empty
    // picture, so the previous loco's picture does not stay.
    imgLok->setVisible(!path.empty() && picture.load(QString::fromStdString(path)));
    imgLok->setPixmap(picture);
    SetupFunctionButtons();
}

// The top bit of the function type marks a function that is on only while its button is held; the
// lower seven bits are its kind.
bool TfrmLok::IsMomentary(int k) const {
    return HasLoco() && (Locos->GetFunctionType(loco_, SlotOfButton(k)) & 0x80) != 0;
}

// Sets text and behaviour of the eight buttons for the present loco and page. A type of 0x94, for
// example, is momentary with kind 20, so it shows the user's name for it.
void TfrmLok::SetupFunctionButtons() {
    for (int k = 1; k <= 8; ++k) {
        QToolButton* button = sbF[k - 1];
        const int slot = SlotOfButton(k);
        const int type = HasLoco() ? Locos->GetFunctionType(loco_, slot) : 0;
        const int kind = type & 0x7F;
        // Types 20 to 52 are named by the user; the others have a picture, shown by number
        // while the function pictures have no files.
        button->setText(kind >= 20 && kind <= 52 && HasLoco()
                            ? QString::fromStdString(Locos->GetFunctionSlotName(loco_, slot))
                            : QStringLiteral("F%1").arg(slot));
        const bool momentary = (type & 0x80) != 0;
        // A momentary button must not stay down, so it is not checkable. This has to be set before
        // the refresh below, which sets the checked state of checkable buttons only.
        button->setCheckable(!momentary);
    }
    RefreshLoco(loco_, PaintAll);
}

// Ignores other locos, so a caller may report any loco to this window. In both masks bit n belongs
// to function slot n, and bit 0 is the function of `btnFunktie`. Without a loco both masks are 0
// and all eight buttons disappear.
void TfrmLok::RefreshLoco(int loco, int changeBits) {
    if (loco != loco_) return;
    uint32_t defined = 0;
    uint32_t on = 0;
    if (HasLoco()) Locos->GetFunctionSlotStates(loco_, defined, on);
    btnFunktie->setChecked((on & 1) != 0);
    for (int k = 1; k <= 8; ++k) {
        const uint32_t bit = 1u << SlotOfButton(k);
        if (sbF[k - 1]->isCheckable()) sbF[k - 1]->setChecked((on & bit) != 0);
        sbF[k - 1]->setVisible((defined & bit) != 0);
    }
    PaintLoco(changeBits);
}

// Builds the title from the train's name or, without a train, the loco's number and name. Loco 3
// with a measured profile at 80 km/h in manual mode gives "4: name (80 kmh) (H)". Of its traction
// members the first is named, and further ones are shown by a single "+".
QString TfrmLok::Caption() const {
    if (!HasLoco()) return QStringLiteral("Lokfenster");
    const std::string train = Trains ? Trains->GetTrainNameOfLoco(loco_) : std::string();
    std::string text = train.empty() ? FormatText("%d: %s", loco_ + 1, Locos->GetLocoName(loco_))
                                     : "Zug: " + train;
    if (Locos->HasMeasuredProfile(loco_))
        text += FormatText(" (%d kmh)", Locos->GetLocoSpeedKmh(loco_));
    if (Locos->IsManual(loco_)) text += " (H)";
    std::array<uint8_t, 4> members{};
    const int count = Locos->GetTractionMembers(loco_, members);
    if (count > 0) text += std::string("+") + Locos->GetLocoName(members[0]);
    if (count > 1) text += "+";
    return QString::fromStdString(text);
}

void TfrmLok::PaintLoco(int flags) {
    int highest = 28;
    int current = 0;
    int target = 0;
    if (HasLoco()) {
        highest = Locos->MaxSpeedStep(loco_);
        current = Locos->GetLocoSpeed(loco_);
        // The top bit of a speed is the direction. It is removed from the target, which is used as
        // a slider position, but kept in `current`, so a mere change of direction also counts as a
        // change below.
        target = Locos->GetLocoTargetSpeed(loco_) & 0x7F;
        flags |= Locos->GetPendingFlags(loco_);
    } else {
        // No store flags exist without a loco, so everything is painted and the caption falls back
        // to the plain window name.
        flags |= PaintAll;
    }
    if (flags & PaintCaption) {
        // Lowering the maximum can move the slider and emit `valueChanged`, which would send a
        // speed request for the loco just selected.
        const QSignalBlocker quiet(tbSnelheid);
        tbSnelheid->setMaximum(highest);
        setWindowTitle(Caption());
        if (windowEntry_) windowEntry_->setText(Caption());
        btnFunktie->setText(HasLoco() ? QString::fromUtf8(Locos->GetF0Name(loco_))
                                      : QStringLiteral("Funktion"));
    }
    // The slider is moved only when the loco's actual speed or direction has changed, so other
    // repaints do not pull it from the user's hand. It shows the target, not the speed reached:
    // 0x85 with target 10 is step 5 forward, and the slider goes to 10.
    if (current != lastSpeedShown_) {
        // `setValue` calls `tbSnelheidChange` at once; without the flag, painting a speed would
        // request it again.
        sliderRequests_ = false;
        tbSnelheid->setValue(target);
        sliderRequests_ = true;
        lastSpeedShown_ = static_cast<int16_t>(current);
        // The caption of a measured loco contains its km/h, so it follows each change of speed.
        if (HasLoco() && Locos->HasMeasuredProfile(loco_)) setWindowTitle(Caption());
    }
    ((current & 0x80) ? sbVooruit : sbAchteruit)->setChecked(true);
}

// Called for every change of the slider, including the `setValue(0)` of the direction handlers;
// changes made while painting are dropped by `sliderRequests_`.
void TfrmLok::tbSnelheidChange(int position) {
    if (!sliderRequests_ || !HasLoco()) return;
    if (position == lastRequested_ || position == Locos->GetLocoSpeed(loco_)) return;
    lastRequested_ = position;
    main_.Facade().RequestLocoSpeed(loco_, position, false);
}

// Writes the loco as 32 bits, though it is held in 16, and then one byte for staying on top. A
// reader has to take them in the same order and sizes.
bool TfrmLok::WriteWindowState(BinaryWriter& out) const {
    out.Write(static_cast<int32_t>(loco_));
    out.Write(static_cast<uint8_t>(stayOnTop_ ? 1 : 0));
    return true;
}

// The two buttons go round at the ends: with 5 as the highest, up goes from 5 to 0 and down from 0
// to 5. The page keys stop at the ends instead.
void TfrmLok::btnUpClick() {
    SetLoco(loco_ < HighestReachable() ? loco_ + 1 : 0);
}

void TfrmLok::btnDownClick() {
    SetLoco(loco_ > 0 && HasLoco() ? loco_ - 1 : HighestReachable());
}

void TfrmLok::bntStopClick() {
    if (HasLoco()) main_.Facade().RequestLocoSpeed(loco_, 0, true);
}

// After the direction request the slider goes to 0. If it stood elsewhere, that change passes
// through `tbSnelheidChange` like a move by the user.
void TfrmLok::sbVooruitClick() {
    if (!HasLoco()) return;
    main_.Facade().RequestLocoDirection(loco_, 1);
    tbSnelheid->setValue(0);
}

void TfrmLok::sbAchteruitClick() {
    if (!HasLoco()) return;
    main_.Facade().RequestLocoDirection(loco_, 0);
    tbSnelheid->setValue(0);
}

// Leaves the direction buttons alone; `PaintLoco` checks the right one from the direction bit once
// the loco's speed value has changed.
void TfrmLok::ToggleDirection() {
    if (!HasLoco()) return;
    main_.Facade().RequestLocoDirection(loco_, ToggleDirectionCode);
    tbSnelheid->setValue(0);
}

void TfrmLok::btnFunktieClick() {
    if (HasLoco()) main_.Facade().RequestLocoFunction(loco_, 0, btnFunktie->isChecked(), true);
}

// Handles buttons that stay down; the click has already changed the checked state, which is what
// gets sent. The button number is turned into a slot and the slot into the loco's function output.
void TfrmLok::FunctionButtonClick(int k) {
    if (!HasLoco() || IsMomentary(k)) return;
    main_.Facade().RequestLocoFunction(loco_, Locos->GetFunctionOutput(loco_, SlotOfButton(k)),
                                       sbF[k - 1]->isChecked(), true);
}

// Handles momentary buttons only: pressing switches the function on and releasing switches it off.
void TfrmLok::FunctionButtonPress(int k, bool on) {
    if (!HasLoco() || !IsMomentary(k)) return;
    main_.Facade().RequestLocoFunction(loco_, Locos->GetFunctionOutput(loco_, SlotOfButton(k)),
                                       on, true);
}

void TfrmLok::SetPage(int page) {
    page_ = static_cast<int16_t>(page);
    ReloadLoco();
}

void TfrmLok::FormKeyDown(int key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F8) {
        const int k = key - Qt::Key_F1 + 1;
        if (IsMomentary(k)) return;  // a momentary button never goes down
        // `toggle` does not emit `clicked`, so the handler is called by hand after the state has
        // changed.
        sbF[k - 1]->toggle();
        FunctionButtonClick(k);
        return;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        TypedDigits[NextDigit] = static_cast<char>('0' + key - Qt::Key_0);
        if (NextDigit == 0) {
            NextDigit = 1;
            return;
        }
        NextDigit = 0;
        // The number is typed as shown, counting from 1: 0 and 7 give 10 * 0 + 7 - 1 = 6, the loco
        // shown as 7. 00 gives -1 and, like a number that is too high, keeps the present loco.
        const int typed = 10 * (TypedDigits[0] - '0') + (TypedDigits[1] - '0') - 1;
        SetLoco(typed >= 0 && typed <= HighestReachable() ? typed : loco_);
        return;
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            btnFunktie->toggle();
            btnFunktieClick();
            break;
        case Qt::Key_Shift:
            // Shift adds 1 to the page and Alt adds 2, so both together give page 3. The tests
            // keep a key from being added twice.
            if (page_ == 0 || page_ == 2) SetPage(page_ + 1);
            break;
        case Qt::Key_Control:
            tractionDrag_ = true;
            break;
        case Qt::Key_Alt:
            if (page_ == 0 || page_ == 1) SetPage(page_ + 2);
            break;
        case Qt::Key_Space:
            // Checking a button in code emits no `clicked`, so the handler is called here.
            // Checking one direction releases the other.
            if (sbVooruit->isChecked()) {
                sbAchteruit->setChecked(true);
                sbAchteruitClick();
            } else {
                sbVooruit->setChecked(true);
                sbVooruitClick();
            }
            break;
        case Qt::Key_PageUp:
            if (loco_ < HighestReachable()) SetLoco(loco_ + 1);
            break;
        case Qt::Key_PageDown:
            if (loco_ > 0 && HasLoco()) SetLoco(loco_ - 1);
            break;
        default:
            break;
    }
}

// Takes back what `FormKeyDown` added: releasing Shift on page 3 leaves page 2 while Alt is still
// held.
void TfrmLok::FormKeyUp(int key) {
    if (key == Qt::Key_Shift && (page_ == 1 || page_ == 3)) SetPage(page_ - 1);
    if (key == Qt::Key_Control) tractionDrag_ = false;
    if (key == Qt::Key_Alt && (page_ == 2 || page_ == 3)) SetPage(page_ - 2);
}

void TfrmLok::keyPressEvent(QKeyEvent* e) {
    // A held Shift or Alt changes the page once. Other keys may repeat, so a held page key runs
    // through the locos.
    if (e->isAutoRepeat() && (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Alt)) return;
    FormKeyDown(e->key());
}

void TfrmLok::keyReleaseEvent(QKeyEvent* e) {
    // Releases made by auto-repeat are ignored, so a held Shift, Alt or Control keeps its effect
    // until it is really let go.
    if (!e->isAutoRepeat()) FormKeyUp(e->key());
}

void TfrmLok::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (QWidget* frame = parentWidget()) {
        // The frame is larger than this window by its border and title, so the difference is kept:
        // a frame of 231 x 190 around 215 x 150 becomes 231 x 196 at a scale of 1.
        frame->resize(frame->size() - size() + QSize(ScaleByDpi(215), ScaleByDpi(156)));
    } else {
        resize(ScaleByDpi(215), ScaleByDpi(156));
    }
    page_ = 0;
    ReloadLoco();
}

// Remembers where a drag may begin, in window coordinates. `mouseMoveEvent` starts the drag from
// there.
void TfrmLok::LeftPress(QPoint at) {
    if (MillisecondClock() > dragBlockedUntil_) dragFrom_ = at;
}

void TfrmLok::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) LeftPress(e->position().toPoint());
    if (e->button() == Qt::MiddleButton) ToggleDirection();
}

void TfrmLok::mouseMoveEvent(QMouseEvent* e) {
    // A move of 6 to the right and 4 down adds up to 10 and starts the drag.
    if (dragFrom_ && (e->position().toPoint() - *dragFrom_).manhattanLength() >= DragDistance)
        StartDrag();
}

void TfrmLok::StartDrag() {
    // Cleared before `exec`, which runs its own event loop, so that later moves do not start a
    // second drag.
    dragFrom_.reset();
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeTrackDragData(DragToken()));
    drag->setDragCursor(main_.DragCursor(tractionDrag_ ? 1 : 0).pixmap(), Qt::MoveAction);
    drag->exec(Qt::MoveAction);
}

void TfrmLok::mouseDoubleClickEvent(QMouseEvent*) {
    OpenLocoDialog();
}

// The first press of the double-click has prepared a drag, which is cancelled before the dialog
// opens. The block time counts from the return of the dialog call: after a return at 5000 ms,
// presses up to and including 5100 ms prepare no drag.
void TfrmLok::OpenLocoDialog() {
    dragFrom_.reset();
    if (HasLoco()) Locos->OpenLocoDialog(loco_, false, false);
    dragBlockedUntil_ = MillisecondClock() + DoubleClickDragBlockMs;
}

// The events are reported as handled. Otherwise the label would pass them on to the window, and a
// middle click would turn the loco twice.
bool TfrmLok::eventFilter(QObject* watched, QEvent* e) {
    if (watched == imgLok) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            OpenLocoDialog();
            return true;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(e);
            if (mouse->button() == Qt::LeftButton)
                LeftPress(imgLok->mapToParent(mouse->position().toPoint()));
            if (mouse->button() == Qt::MiddleButton) ToggleDirection();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmLok::ShowMenu() {
    pmLokMenu->popup(mapToGlobal(btnMenu->geometry().topLeft() + QPoint(10, 10)));
}

// A loco cannot be dropped on the window that already shows it.
bool TfrmLok::FormDragOver(const TrackDragTag& drag) const {
    return drag.Kind() == DragTrainNumber && drag.number != loco_;
}

// Finds the loco behind the dragged number: 1003 gives the loco of timetable 3 and 1502 that of
// train 2. A number outside the ranges, a missing store or a loco above `HighestReachable` leaves
// the window unchanged. With `traction` the loco is coupled with the window's loco, otherwise the
// window changes to it.
void TfrmLok::FormDragDrop(const TrackDragTag& drag, bool traction) {
    if (drag.Kind() != DragTrainNumber) return;
    const int m = drag.number;
    int loco = -1;
    if (m >= 0 && m < LocoCount) {
        loco = m;
    } else if (m >= FirstTimetableToken && m < FirstTimetableToken + TokenSlots) {
        loco = Timetable ? Timetable->GetTableLoco(m - FirstTimetableToken) : -1;
    } else if (m >= FirstTrainToken && m < FirstTrainToken + TokenSlots) {
        loco = Trains ? Trains->GetLoco(m - FirstTrainToken) : -1;
    } else {
        return;
    }
    if (loco < 0 || loco > HighestReachable()) return;
    if (traction) {
        if (loco != loco_ && HasLoco()) Locos->SetTractionLeader(loco_, loco);
    } else {
        SetLoco(loco);
    }
}

void TfrmLok::dragEnterEvent(QDragEnterEvent* e) {
    const auto drag = ReadTrackDragData(e->mimeData());
    if (drag && FormDragOver(*drag)) e->acceptProposedAction();
}

void TfrmLok::dropEvent(QDropEvent* e) {
    const auto drag = ReadTrackDragData(e->mimeData());
    if (!drag) return;
    // Null when the drag comes from anything but a loco window; then only the Control key at the
    // drop decides.
    const auto* source = qobject_cast<const TfrmLok*>(e->source());
    // The source window keeps its own Control state because it had the keyboard focus when the
    // drag began.
    const bool traction = (source && source->tractionDrag_) ||
                          e->modifiers().testFlag(Qt::ControlModifier);
    FormDragDrop(*drag, traction);
    e->acceptProposedAction();
}
