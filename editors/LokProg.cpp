/*
 * Builds the window for reading and writing CVs and carries each request from the typed texts to
 * the station and back. A click checks the texts on the GUI thread, then RunOnThread gives the
 * station call to worker_. The resulting text returns as a queued call to ShowAnswer, which joins
 * the thread and displays it. Meanwhile working_ keeps both buttons off, and request_ tells a
 * current answer from one that closing the dialog has dropped. access_, read when the window is
 * shown, decides which controls can be used at all.
 */
#include "editors/LokProg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <utility>

#include "model/Opties.h"
#include "ui/Dpi.h"

// Members are initialised in the order the header declares them, and rgLokAdres has to exist
// before the two radio buttons that take it as parent.
TfrmLokProg::TfrmLokProg(MainTrackProgramming& station, const TLoks& locos, QWidget* parent)
    : QDialog(parent),
      btnClose(new QPushButton(QStringLiteral("Schließen"), this)),
      btnLeesCv(new QPushButton(QStringLiteral("Lese Cv"), this)),
      edAdres(new QLineEdit(QStringLiteral("1"), this)),
      edCV(new QLineEdit(QStringLiteral("1"), this)),
      edCVWaarde(new QLineEdit(QStringLiteral("-"), this)),
      lblAdres(new QLabel(QStringLiteral("Lok:"), this)),
      rgLokAdres(new QGroupBox(this)),
      rbLok(new QRadioButton(QStringLiteral("Lok"), rgLokAdres)),
      rbAdres(new QRadioButton(QStringLiteral("Adres"), rgLokAdres)),
      btnPOM(new QPushButton(QStringLiteral("Programmieren"), this)),
      edProgCVwaarde(new QLineEdit(this)),
      model_(station, locos) {
    setObjectName(QStringLiteral("frmLokProg"));
    setWindowTitle(QStringLiteral("Lokprogrammierer"));
    setModal(true);
    for (auto [widget, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {btnClose, "btnClose"}, {btnLeesCv, "btnLeesCv"}, {edAdres, "edAdres"},
             {edCV, "edCV"}, {edCVWaarde, "edCVWaarde"}, {lblAdres, "lblAdres"},
             {rgLokAdres, "rgLokAdres"}, {rbLok, "rbLok"}, {rbAdres, "rbAdres"},
             {btnPOM, "btnPOM"}, {edProgCVwaarde, "edProgCVwaarde"}})
        widget->setObjectName(QString::fromLatin1(name));
    rbLok->setChecked(true);
    edCVWaarde->setReadOnly(true);
    btnLeesCv->setToolTip(QStringLiteral("Auslesen nur mit TAMS MC"));
    btnPOM->setToolTip(QStringLiteral("nur mit TAMS oder IB"));

    auto* choice = new QHBoxLayout(rgLokAdres);
    choice->addWidget(rbLok);
    choice->addWidget(rbAdres);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Hauptgleis CV programmieren und lesen"), this),
                    0, 0, 1, 3);
    grid->addWidget(rgLokAdres, 1, 0, 1, 3);
    grid->addWidget(lblAdres, 2, 0);
    grid->addWidget(edAdres, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("CV:"), this), 3, 0);
    grid->addWidget(edCV, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Wert:"), this), 4, 0);
    grid->addWidget(edCVWaarde, 4, 1);
    grid->addWidget(btnLeesCv, 4, 2);
    grid->addWidget(edProgCVwaarde, 5, 1);
    grid->addWidget(btnPOM, 5, 2);
    grid->addWidget(btnClose, 6, 2);

    // A change of choice emits toggled for both buttons, so only the one going on may set the
    // label, to "Lok:" or "Adres:". The first label comes from the constructor, as rbLok was
    // checked before this connection.
    for (QRadioButton* item : {rbLok, rbAdres})
        connect(item, &QRadioButton::toggled, this,
                [this, item](bool on) { if (on) lblAdres->setText(item->text() + ':'); });
    connect(btnLeesCv, &QPushButton::clicked, this, [this] { btnLeesCvClick(); });
    connect(btnPOM, &QPushButton::clicked, this, [this] { btnPOMClick(); });
    // Accept ends in done, which also drops an answer still awaited.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// The thread uses this object and its model, so it has to end before the members are destroyed; a
// std::thread destroyed while joinable would terminate the program. The join lasts until the
// station call returns.
TfrmLokProg::~TfrmLokProg() {
    ++request_;
    if (worker_.joinable()) worker_.join();
}

void TfrmLokProg::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, for instance after minimising, and must not
    // reset the size. A show by the program reads Options anew, so a station chosen since the last
    // opening takes effect.
    if (!event->spontaneous()) {
        resize(ScaleByDpi(390), ScaleByDpi(275));
        access_ = model_.Access(Options);
        if (!access_.notice.empty()) edCVWaarde->setText(QString::fromStdString(access_.notice));
        EnableForStation();
    }
    QDialog::showEvent(event);
}

// Accept and reject both end here. Raising the count makes the number of a running request stale,
// so the window can close at once without waiting for the thread.
void TfrmLokProg::done(int result) {
    ++request_;
    QDialog::done(result);
}

// The fields depend on the access alone, so typing stays possible during a request, while the
// buttons also need working_ to be false. It has to run again after each change of access_ or
// working_.
void TfrmLokProg::EnableForStation() {
    const bool idle = !working_.load();
    for (QWidget* control :
         {static_cast<QWidget*>(rgLokAdres), static_cast<QWidget*>(edAdres),
          static_cast<QWidget*>(edCV), static_cast<QWidget*>(edCVWaarde),
          static_cast<QWidget*>(edProgCVwaarde)})
        control->setEnabled(access_.write);
    btnPOM->setEnabled(access_.write && idle);
    btnLeesCv->setEnabled(access_.read && idle);
}

std::optional<CvTarget> TfrmLokProg::Target() {
    // The choice decides what the number means: "5" is either the fifth loco of the list or
    // decoder address 5.
    const LokProgModel::Target target = model_.ReadTarget(
        rbLok->isChecked(), edAdres->text().toStdString(), edCV->text().toStdString());
    if (const auto* refusal = std::get_if<Refusal>(&target)) {
        edCVWaarde->setText(QString::fromStdString(RefusalMessage(*refusal)));
        return std::nullopt;
    }
    return std::get<CvTarget>(target);
}

void TfrmLokProg::btnLeesCvClick() {
    // Set before Target is called, so that a refusal's message replaces it and not the other way
    // round.
    edCVWaarde->setText(QStringLiteral("Busy"));
    const std::optional<CvTarget> target = Target();
    if (!target) return;
    // Options and the fields are read here on the GUI thread; the worker gets copies only.
    const int slot = Options.LocoStation;
    RunOnThread([slot, target = *target](LokProgModel& model) { return model.Read(slot, target); });
}

void TfrmLokProg::btnPOMClick() {
    const std::optional<CvTarget> target = Target();
    if (!target) return;
    int value = 0;
    if (const Validation refused = LokProgModel::ReadValue(edProgCVwaarde->text().toStdString(),
                                                           value)) {
        edCVWaarde->setText(QString::fromStdString(RefusalMessage(*refused)));
        return;
    }
    edCVWaarde->setText(QStringLiteral("Busy"));
    const int slot = Options.LocoStation;
    RunOnThread([slot, target = *target, value](LokProgModel& model) {
        return model.Write(slot, target, value);
    });
}

void TfrmLokProg::RunOnThread(std::function<std::string(LokProgModel&)> work) {
    // The buttons wait for the answer, so a thread still running belongs to a request that
    // was dropped by closing; it ends within the reader's wait.
    if (worker_.joinable()) worker_.join();
    // Set before EnableForStation, which then switches both buttons off until ShowAnswer runs.
    working_ = true;
    EnableForStation();
    // The number travels with the work as a copy. request_ itself is used on the GUI thread only,
    // so unlike working_ it is a plain integer.
    const unsigned request = ++request_;
    worker_ = std::thread([this, request, work = std::move(work)] {
        const QString text = QString::fromStdString(work(model_));
        // Widgets belong to the GUI thread, so the worker posts the text as its last step instead
        // of showing it.
        QMetaObject::invokeMethod(
            this, [this, request, text] { ShowAnswer(request, text); }, Qt::QueuedConnection);
    });
}

void TfrmLokProg::ShowAnswer(unsigned request, const QString& text) {
    if (worker_.joinable()) worker_.join();
    working_ = false;
    EnableForStation();
    // A stale answer has freed the buttons by now, and just its text is dropped. If request 1 is
    // running and the dialog closes, request_ becomes 2 and answer 1 no longer matches.
    if (request == request_) edCVWaarde->setText(text);
}
