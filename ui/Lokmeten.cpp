/*
 * Sets up, runs and watches the speed measurement of one loco. The controls are a view of the
 * shared `MeasuringSettings`: `LoadControls` fills them at each show and `StoreControls` writes
 * them back before a start, on a change of method and on OK. `sbStartClick` plans the run and
 * hands the engine its devices and display callbacks; after that the timer calls `Tick` until the
 * engine reports the end, and `Finish` resets the buttons and tells the result. The measured
 * values reach the loco's record in `btnOKClick`.
 */
#include "ui/Lokmeten.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

#include "interfaces/Interface.h"
#include "model/Baan.h"
#include "model/Meld.h"
#include "model/MessageBoxes.h"
#include "model/Opties.h"
#include "operation/Lok.h"
#include "platform/Clock.h"
#include "ui/Dpi.h"

namespace {

constexpr int ClientWidth = 500;
constexpr int ClientHeight = 435;
// The value of `GetProtocolClass` for which `LoadControls` proposes CV 2 instead of CV 5.
constexpr int SelectrixProtocolClass = 2;

// The number in the edit, `fallback` for a text that is none.
int NumberIn(const QLineEdit* edit, int fallback) {
    // `toInt` gives 0 for a text that is no number, so only the flag tells a typed 0 from an empty
    // or unreadable edit.
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// A sensor edit shows number + 1; 0 or no number is none.
int SensorIn(const QLineEdit* edit) {
    return NumberIn(edit, 0) - 1;
}

// Adds one radio button per caption in a single row. The position of a caption is both its column
// and its button id, and the ids are what the settings store, so changing the order of captions
// changes the meaning of stored settings. The parent owns the group and the buttons.
QButtonGroup* RadioGroup(QWidget* parent, QGridLayout* layout, int row,
                         std::initializer_list<const char*> captions) {
    auto* group = new QButtonGroup(parent);
    int id = 0;
    for (const char* caption : captions) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), parent);
        group->addButton(button, id);
        layout->addWidget(button, row, id++);
    }
    return group;
}

// The driver of the slot's connected station; null without one.
StationDriver* DriverOfSlot(int slot) {
    // The range test has to come before the cast to `size_t`, which would turn a negative slot
    // into a huge index.
    if (slot < 0 || slot >= StationSlotCount) return nullptr;
    // The pointer is loaded once, so the null test and the call see the same station.
    TInterface* station = Interface[static_cast<size_t>(slot)].load();
    return station != nullptr ? station->GetDriver() : nullptr;
}

}  // namespace

// The loco store is taken over as it is at this call, so `Locos` must be set before. The stations
// and sensors are looked up at each call of their function, so a station connected later is still
// found. The casts give null both for no driver and for a driver without the wanted capability.
TfrmLokInmeten::Environment ProgramMeasuringEnvironment() {
    TfrmLokInmeten::Environment environment;
    environment.locos = Locos;
    environment.clock = &TheSystemClock();
    environment.tacho = [](int slot) { return dynamic_cast<TachoMeter*>(DriverOfSlot(slot)); };
    environment.railSpeed = [](int slot) {
        return dynamic_cast<RailSpeedUnit*>(DriverOfSlot(slot));
    };
    environment.sensorOn = [](int sensor) {
        return Sensors != nullptr && Sensors->IsOccupied(sensor);
    };
    environment.writeOptions = [] { return Options.WriteFile(); };
    return environment;
}

void TfrmLokInmeten::StoreLoco::RunAt(int step) {
    locos_.SetLocoSpeed(loco_, step, true, true);
}

void TfrmLokInmeten::StoreLoco::SetDirection(int direction) {
    locos_.VeranderLokRichting(loco_, direction);
}

// The members before the controls depend on their order: `storeLoco_` needs the moved-in
// environment and keeps a reference to `loco_`, so a later `SetLoco` reaches it without
// rebuilding. `locos` and `clock` are dereferenced here and must not be null.
TfrmLokInmeten::TfrmLokInmeten(QWidget* parent, Environment environment)
    : QDialog(parent),
      environment_(std::move(environment)),
      storeLoco_(*environment_.locos, loco_),
      measuring_(MeasuringSettings, *environment_.clock,
                 [this] {
                     // The sensor store's thread: the window enables the start itself.
                     QMetaObject::invokeMethod(
                         this,
                         [this] {
                             // Tested again in the window's thread, because a measurement may have
                             // started between the posting and the running of this call. It only
                             // enables the button; disabling is left to `ShowMethod`.
                             if (!measuring_.Running() && !sbStart_->isEnabled())
                                 sbStart_->setEnabled(true);
                         },
                         Qt::QueuedConnection);
                 }),
      timer_(new QTimer(this)),
      edLokInEdit_(new QLineEdit(this)),
      cbCentrale_(new QComboBox(this)),
      gbMelder_(new QGroupBox(QStringLiteral("Melder"), this)),
      edLinks_(new QLineEdit(gbMelder_)),
      edMidden_(new QLineEdit(gbMelder_)),
      edRechts_(new QLineEdit(gbMelder_)),
      edLengte_(new QLineEdit(gbMelder_)),
      cbSnel_(new QCheckBox(QStringLiteral("Schnell einmessen"), this)),
      gbGeber_(new QGroupBox(QStringLiteral("Geber"), this)),
      edGeverMmPuls_(new QLineEdit(gbGeber_)),
      imgRailSpeed_(new QLabel(QStringLiteral("µCon RailSpeed"), this)),
      gbMaxSpeed_(new QGroupBox(QStringLiteral("Vmax Einstellen"), this)),
      edMaxSnelheid_(new QLineEdit(gbMaxSpeed_)),
      edTolerantie_(new QLineEdit(gbMaxSpeed_)),
      edCV_(new QLineEdit(gbMaxSpeed_)),
      cbPOM_(new QCheckBox(QStringLiteral("Hauptgleis"), gbMaxSpeed_)),
      lblCVWaarde_(new QLabel(this)),
      lblRichting_(new QLabel(this)),
      lblFS_(new QLabel(this)),
      edSnelheid_(new QLineEdit(this)),
      progress_(new QProgressBar(this)),
      sbStart_(new QPushButton(QStringLiteral("Start Einmessen"), this)),
      btnLokrichting_(new QPushButton(QStringLiteral("Fahrtrichtung wechseln"), this)),
      btnOK_(new QPushButton(QStringLiteral("OK"), this)),
      btnAbbruch_(new QPushButton(QStringLiteral("Abbruch"), this)) {
    setWindowTitle(QStringLiteral("Lok einmessen"));
    setObjectName(QStringLiteral("frmLokInmeten"));
    // The first entry stands for the stored value -1, so the index is the slot plus one: slot 2 is
    // shown as entry 3, with the text "3".
    cbCentrale_->addItems({QStringLiteral("Standard"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("4")});
    edLokInEdit_->setReadOnly(true);
    edSnelheid_->setReadOnly(true);
    sbStart_->setCheckable(true);
    // The group stays hidden here, but its edits still carry the maximum speed, tolerance, CV
    // number and main track choice from `LoadControls` to `StoreControls`.
    gbMaxSpeed_->hide();

    auto* methods = new QGridLayout;
    rgMethode_ = RadioGroup(this, methods, 0, {"Strecke", "CdB Tachomesser", "µCon RailSpeed"});

    auto* sensors = new QGridLayout(gbMelder_);
    sensors->addWidget(new QLabel(QStringLiteral("Links:"), gbMelder_), 0, 0);
    sensors->addWidget(edLinks_, 0, 1);
    sensors->addWidget(new QLabel(QStringLiteral("Mitte:"), gbMelder_), 1, 0);
    sensors->addWidget(edMidden_, 1, 1);
    sensors->addWidget(new QLabel(QStringLiteral("Rechts:"), gbMelder_), 2, 0);
    sensors->addWidget(edRechts_, 2, 1);
    sensors->addWidget(new QLabel(QStringLiteral("Länge (cm):"), gbMelder_), 3, 0);
    sensors->addWidget(edLengte_, 3, 1);

    auto* pulses = new QGridLayout(gbGeber_);
    rgPulsgever_ = RadioGroup(gbGeber_, pulses, 0, {"Bima", "Märklin", "Sonstiger"});
    pulses->addWidget(new QLabel(QStringLiteral("mm/Puls:"), gbGeber_), 1, 0);
    pulses->addWidget(edGeverMmPuls_, 1, 1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Lok:"), this), 0, 0);
    layout->addWidget(edLokInEdit_, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Zentrale:"), this), 0, 2);
    layout->addWidget(cbCentrale_, 0, 3);
    layout->addLayout(methods, 1, 0, 1, 4);
    layout->addWidget(gbMelder_, 2, 0, 1, 4);
    layout->addWidget(gbGeber_, 3, 0, 1, 4);
    layout->addWidget(imgRailSpeed_, 4, 0, 1, 4);
    layout->addWidget(cbSnel_, 5, 0, 1, 2);
    layout->addWidget(lblRichting_, 6, 0);
    layout->addWidget(lblFS_, 6, 1);
    layout->addWidget(edSnelheid_, 6, 2);
    layout->addWidget(lblCVWaarde_, 6, 3);
    layout->addWidget(progress_, 7, 0, 1, 4);
    layout->addWidget(sbStart_, 8, 0);
    layout->addWidget(btnLokrichting_, 8, 1);
    layout->addWidget(btnOK_, 8, 2);
    layout->addWidget(btnAbbruch_, 8, 3);

    timer_->setInterval(environment_.tickMs);
    connect(timer_, &QTimer::timeout, this, &TfrmLokInmeten::Tick);
    connect(sbStart_, &QPushButton::clicked, this, &TfrmLokInmeten::sbStartClick);
    connect(btnOK_, &QPushButton::clicked, this, &TfrmLokInmeten::btnOKClick);
    connect(btnAbbruch_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnLokrichting_, &QPushButton::clicked, this, &TfrmLokInmeten::btnLokrichtingClick);
    // `idClicked` comes from clicks and not from `setChecked`, so filling the controls in
    // `LoadControls` does not store them half loaded. Storing goes first because `ShowMethod`
    // reads the method from the settings, not from the buttons.
    connect(rgMethode_, &QButtonGroup::idClicked, this, [this] {
        StoreControls();
        ShowMethod();
    });
    // Only id 2, the third caption, lets the user type the millimetres per pulse.
    connect(rgPulsgever_, &QButtonGroup::idClicked, this,
            [this](int id) { edGeverMmPuls_->setEnabled(id == 2); });
}

// The window can be destroyed without `done` having run, so the measurement is ended here too,
// while the members it refers to still exist.
TfrmLokInmeten::~TfrmLokInmeten() {
    measuring_.Abort();
}

// Each show event loads the controls afresh, so text that `StoreControls` has not taken over is
// lost. Locos count from 0 inside and from 1 on the screen.
void TfrmLokInmeten::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    resize(ScaleByDpi(ClientWidth), ScaleByDpi(ClientHeight));
    LoadControls();
    edLokInEdit_->setText(QString::number(loco_ + 1));
    lblCVWaarde_->clear();
}

void TfrmLokInmeten::LoadControls() {
    MeasuringSettingsRecord& settings = MeasuringSettings;
    TLoks& locos = *environment_.locos;
    // Set from the loco's protocol at every load, so a CV number from an earlier loco is not kept.
    settings.CvNumber = locos.GetProtocolClass(loco_) == SelectrixProtocolClass ? 2 : 5;
    // Without a record the maximum speed already in the settings stays.
    if (const LocoRecord* record = locos.GetRecord(loco_))
        settings.MaximumSpeed = static_cast<int16_t>(record->MaxSpeed);
    edMaxSnelheid_->setText(QString::number(settings.MaximumSpeed));
    cbCentrale_->setCurrentIndex(settings.CommandStation + 1);
    // `button` returns null for an id the group does not have, so a stored value out of range
    // leaves the choice as it is.
    if (QAbstractButton* button = rgPulsgever_->button(settings.PulseSensor))
        button->setChecked(true);
    edGeverMmPuls_->setText(QString::number(static_cast<int>(settings.MillimetresPerPulse)));
    edGeverMmPuls_->setEnabled(settings.PulseSensor == 2);
    edCV_->setText(QString::number(settings.CvNumber));
    cbPOM_->setChecked(settings.MainTrack != 0);
    edTolerantie_->setText(QString::number(settings.Tolerance));
    const auto sensorText = [](int sensor) { return QString::number(sensor + 1); };
    edLinks_->setText(sensorText(settings.LeftSensor));
    edMidden_->setText(sensorText(settings.MiddleSensor));
    edRechts_->setText(sensorText(settings.RightSensor));
    edLengte_->setText(QString::number(settings.StretchLength));
    progress_->setValue(0);
    // `setChecked` does not emit `idClicked`, so the groups for the method have to be shown by the
    // explicit call below.
    if (QAbstractButton* button = rgMethode_->button(settings.Method)) button->setChecked(true);
    ShowMethod();
}

// Shows the controls of the stored method and decides whether a start is possible. `StoreControls`
// must have run first if the radio buttons were changed.
void TfrmLokInmeten::ShowMethod() {
    const int method = MeasuringSettings.Method;
    gbMelder_->setVisible(method == LocoMeasuring::Stretch);
    cbSnel_->setVisible(method == LocoMeasuring::Stretch);
    gbGeber_->setVisible(method == LocoMeasuring::Tacho);
    imgRailSpeed_->setVisible(method == LocoMeasuring::RailSpeed);
    // A stored sensor of -1 means none and must not be looked up. An empty `sensorOn` counts as
    // not occupied.
    const bool middleOccupied = MeasuringSettings.MiddleSensor >= 0 && environment_.sensorOn &&
                                environment_.sensorOn(MeasuringSettings.MiddleSensor);
    // The stretch method can start only with the middle sensor occupied; the listener given to the
    // engine enables the button when that happens later. While a measurement runs the button stays
    // enabled, as it is also the stop button.
    sbStart_->setEnabled(method != LocoMeasuring::Stretch || middleOccupied ||
                         measuring_.Running());
}

// Writes all controls to the shared settings. A text that is no number is replaced by the fallback
// beside it, and an empty sensor edit is stored as -1, none.
void TfrmLokInmeten::StoreControls() {
    MeasuringSettingsRecord& settings = MeasuringSettings;
    settings.MaximumSpeed = static_cast<int16_t>(NumberIn(edMaxSnelheid_, 140));
    settings.CommandStation = static_cast<int16_t>(cbCentrale_->currentIndex() - 1);
    // `checkedId` is -1 when no button is checked; that is stored as 0, the first choice.
    settings.PulseSensor = static_cast<int16_t>(std::max(0, rgPulsgever_->checkedId()));
    settings.MillimetresPerPulse = static_cast<float>(NumberIn(edGeverMmPuls_, 1));
    settings.Method = static_cast<int16_t>(std::max(0, rgMethode_->checkedId()));
    settings.CvNumber = static_cast<int16_t>(NumberIn(edCV_, 5));
    settings.MainTrack = cbPOM_->isChecked() ? 1 : 0;
    settings.Tolerance = static_cast<int16_t>(NumberIn(edTolerantie_, 5));
    settings.LeftSensor = static_cast<int16_t>(SensorIn(edLinks_));
    settings.MiddleSensor = static_cast<int16_t>(SensorIn(edMidden_));
    settings.RightSensor = static_cast<int16_t>(SensorIn(edRechts_));
    settings.StretchLength = static_cast<int16_t>(NumberIn(edLengte_, 0));
    bool decimal = false;
    const double mmPerPulse = edGeverMmPuls_->text().trimmed().toDouble(&decimal);
    // Worked out after the pulse sensor is stored, since it depends on it. A text that is no
    // number counts as 1.0 mm per pulse.
    settings.PulseFactor =
        LocoMeasuring::PulseFactor(settings.PulseSensor, decimal ? mmPerPulse : 1.0, Options.Scale);
    // The record takes the maximum speed at every store, not just on OK.
    if (LocoRecord* record = environment_.locos->GetRecord(loco_))
        record->MaxSpeed = static_cast<uint16_t>(settings.MaximumSpeed);
}

// Turns the stored choice into an options slot: -1, the entry "Standard", gives the station the
// options name for locos, and 0 to 3 are used as they are.
int TfrmLokInmeten::MeasuringSlot() const {
    const int slot = MeasuringSettings.CommandStation;
    return slot < 0 ? Options.LocoStation : slot;
}

// `down` is the button's state after the click, as the button is checkable. Releasing it only asks
// the engine to stop: the timer goes on, and the buttons are reset by `Finish` once `Tick` reports
// the end.
void TfrmLokInmeten::sbStartClick(bool down) {
    if (!down) {
        sbStart_->setText(QStringLiteral("Start Einmessen"));
        measuring_.RequestStop();
        return;
    }
    sbStart_->setText(QStringLiteral("Stop Einmessen"));
    btnLokrichting_->setEnabled(false);
    // Stored before planning, because the engine was built on these same settings.
    StoreControls();
    measuring_.Plan(environment_.locos->MaxSpeedStep(loco_));
    // Both numbers are valid only after `Plan`. With a last entry of 7 and 4 steps per entry the
    // bar ends at 28.
    progress_->setMaximum(measuring_.LastEntry() * measuring_.StepsPerEntry());
    progress_->setValue(0);

    const int slot = MeasuringSlot();
    LocoMeasuring::Devices devices;
    devices.loco = &storeLoco_;
    // A device the slot does not have is passed as null.
    devices.tacho = environment_.tacho ? environment_.tacho(slot) : nullptr;
    devices.railSpeed = environment_.railSpeed ? environment_.railSpeed(slot) : nullptr;
    devices.sensorOn = environment_.sensorOn;
    LocoMeasuring::Display display;
    display.caption = [this](const std::string& text) {
        setWindowTitle(QString::fromStdString(text));
    };
    display.direction = [this](const std::string& text) {
        lblRichting_->setText(QString::fromStdString(text));
    };
    display.step = [this](int step) {
        lblFS_->setText(QStringLiteral("FS %1").arg(step));
        // `QProgressBar` ignores a value above its maximum, so a higher step is cut to it: with a
        // maximum of 28, step 30 fills the bar instead of leaving it where it was.
        progress_->setValue(std::min(step, progress_->maximum()));
    };
    display.speed = [this](int kmh) { edSnelheid_->setText(QString::number(kmh)); };
    // A refused start goes through `Finish` as well, which releases the button and shows the
    // message; the timer has not been started then.
    if (!measuring_.Start(devices, display, loco_ + 1, cbSnel_->isChecked(), Options.Scale)) {
        Finish();
        return;
    }
    timer_->start();
}

void TfrmLokInmeten::Tick() {
    if (!measuring_.Tick()) Finish();
}

// Ends a run that finished, failed or was refused. The timer is stopped before the message, so
// that no tick can reach the ended measurement while the message is open. `setChecked` emits no
// `clicked`, so `sbStartClick` does not run again.
void TfrmLokInmeten::Finish() {
    timer_->stop();
    sbStart_->setChecked(false);
    sbStart_->setText(QStringLiteral("Start Einmessen"));
    btnLokrichting_->setEnabled(true);
    if (measuring_.Error() != 0) {
        ShowErrorFmt("Einmessen fehlgeschlagen");
    } else {
        ShowMessageFmt("Einmessen fertig");
    }
}

// The controls are stored first, so the options are written with what the window shows. Only here
// are the engine's results copied to the loco's record.
void TfrmLokInmeten::btnOKClick() {
    StoreControls();
    if (environment_.writeOptions) environment_.writeOptions();
    if (LocoRecord* record = environment_.locos->GetRecord(loco_)) measuring_.CopyInto(*record);
    accept();
}

// The button is disabled while measuring, when the engine sets the direction itself through
// `StoreLoco`.
void TfrmLokInmeten::btnLokrichtingClick() {
    environment_.locos->VeranderLokRichting(loco_, TLoks::ToggleDirection);
}

// `accept` and `reject` both end here. The timer stops before `Abort`, so no tick follows it, and
// no message is shown, unlike in `Finish`. The buttons are reset because the same window can be
// shown again.
void TfrmLokInmeten::done(int result) {
    if (measuring_.Running()) {
        timer_->stop();
        measuring_.Abort();
        sbStart_->setChecked(false);
        sbStart_->setText(QStringLiteral("Start Einmessen"));
        btnLokrichting_->setEnabled(true);
    }
    QDialog::done(result);
}
