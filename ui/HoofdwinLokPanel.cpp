// The main window's loco panel: the selected loco driven from the tool bar.

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolBar>
#include <QToolButton>

#include "model/Opties.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "ui/Hoofdwin.h"

namespace {

// Drives one selected loco from a panel in the tool bar. CreateLocoPanel builds and connects the
// widgets. From then on LocoChanged leads to UpdateLocoPanel, which copies the loco's state from
// Locos into them. The operator's moves go the other way, as requests to facade_, and the handlers
// write nothing to Locos. SelectedLoco is shared by both directions and decides which loco a click
// is meant for.
constexpr int DesignMaxStep = 28;
// Keeps the low seven bits of a speed value, so a higher bit never reaches the slider: 0x94
// becomes 0x14, step 20.
constexpr int StepBits = 0x7F;

// A speed slider that marks the steps from 0 to the loco's current speed below its groove.
class SelectionSlider : public QSlider {
  public:
    // The pair is held by reference. UpdateLocoPanel changes it and repaints, so it must live as
    // long as the slider can paint.
    SelectionSlider(const std::pair<int, int>& selection, QWidget* parent)
        : QSlider(Qt::Horizontal, parent), selection_(selection) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        QSlider::paintEvent(event);
        // An empty selection has nothing to draw, and an empty range would make x() divide by
        // zero.
        if (selection_.second <= selection_.first || maximum() <= minimum()) return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const auto x = [&](int step) {
            // Multiplies before dividing because the arithmetic is in whole numbers. With left 10,
            // width 140 and range 0 to 28, step 14 lands at 10 + 140 * 14 / 28 = 80.
            return groove.left() + groove.width() * (step - minimum()) / (maximum() - minimum());
        };
        QPainter canvas(this);
        canvas.fillRect(QRect(x(selection_.first), groove.bottom() + 1,
                              x(selection_.second) - x(selection_.first), 3),
                        QColor(0, 120, 215));
    }

  private:
    const std::pair<int, int>& selection_;
};

}  // namespace

void THoofdForm::CreateLocoPanel() {
    pnlLokBesturen = new QWidget(pnlSpeedbar);
    pnlLokBesturen->setObjectName(QStringLiteral("pnlLokBesturen"));
    auto* row = new QHBoxLayout(pnlLokBesturen);
    row->setContentsMargins(4, 0, 4, 0);
    lblLokNaam = new QLabel(QStringLiteral("-"), pnlLokBesturen);
    lblLokNaam->setObjectName(QStringLiteral("lblLokNaam"));
    lblLokNaam->setMinimumWidth(100);
    tbLokSnelheid = new SelectionSlider(sliderSelection_, pnlLokBesturen);
    tbLokSnelheid->setObjectName(QStringLiteral("tbLokSnelheid"));
    // Holds until a loco is shown; UpdateLocoPanel then sets that loco's own maximum.
    tbLokSnelheid->setRange(0, DesignMaxStep);
    tbLokSnelheid->setTickPosition(QSlider::TicksBelow);
    tbLokSnelheid->setMinimumWidth(150);
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QToolButton(pnlLokBesturen);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(caption));
        b->setCheckable(true);
        return b;
    };
    btnLokRichting = button("btnLokRichting", "V");
    btnLokFunktie = button("btnLokFunktie", "F");
    row->addWidget(lblLokNaam);
    row->addWidget(tbLokSnelheid);
    row->addWidget(btnLokRichting);
    row->addWidget(btnLokFunktie);
    pnlSpeedbar->addWidget(pnlLokBesturen)->setObjectName(QStringLiteral("pnlLokBesturenItem"));
    // valueChanged also fires when code moves the slider, whereas clicked on the buttons comes
    // from the operator. That is why UpdateLocoPanel blocks the slider's signals but not those of
    // the buttons.
    connect(tbLokSnelheid, &QSlider::valueChanged, this, &THoofdForm::tbLokSnelheidChange);
    connect(btnLokRichting, &QToolButton::clicked, this, &THoofdForm::btnLokRichtingClick);
    connect(btnLokFunktie, &QToolButton::clicked, this, &THoofdForm::btnLokFunktieClick);
    connect(this, &THoofdForm::LocoChanged, this, [this](int loco, int) {
        if (loco == SelectedLoco) UpdateLocoPanel(SelectedLoco);
    });
}

void THoofdForm::UpdateLocoPanel(int16_t loco) {
    SelectedLoco = loco;
    if (loco == NoSelectedLoco || !Locos || !Locos->GetRecord(loco)) {
        lblLokNaam->setText(QStringLiteral("-"));
        lblLokNaam->setStyleSheet({});
        return;
    }
    // A train's name goes before the loco's own: green for a train, yellow for a loco without one.
    const std::string train = Trains ? Trains->GetTrainNameOfLoco(loco) : std::string();
    if (!train.empty()) {
        lblLokNaam->setText(QString::fromStdString(train));
        lblLokNaam->setStyleSheet(QStringLiteral("QLabel { color: #00FF00; background: black; }"));
    } else {
        lblLokNaam->setText(QString::fromUtf8(Locos->GetLocoName(loco)));
        lblLokNaam->setStyleSheet(QStringLiteral("QLabel { color: #FFFF00; background: black; }"));
    }
    {
        // Filling the panel is no command.
        const QSignalBlocker quiet(tbLokSnelheid);
        // The maximum goes first because the slider clamps its value to the range: with 28 still
        // set, a target of 100 would end up as 28.
        tbLokSnelheid->setMaximum(Locos->MaxSpeedStep(loco));
        // The bar shows the current speed and the handle the target: at speed 10 with target 20,
        // the bar ends at 10 and the handle stands at 20.
        sliderSelection_ = {0, Locos->GetLocoSpeed(loco) & StepBits};
        tbLokSnelheid->setValue(Locos->GetLocoTargetSpeed(loco) & StepBits);
    }
    // While the loco speeds up towards an unchanged target, setValue() alters nothing, so the bar
    // needs its own repaint.
    tbLokSnelheid->update();
    // A clear direction bit means backwards: button down, caption "R".
    const bool backwards = (Locos->GetRecord(loco)->RequestedSpeed & SpeedDirectionBit) == 0;
    btnLokRichting->setChecked(backwards);
    btnLokRichting->setText(backwards ? QStringLiteral("R") : QStringLiteral("V"));
    uint32_t defined = 0;
    uint32_t on = 0;
    Locos->GetFunctionSlotStates(loco, defined, on);
    // Bit 0 is function 0, the one this button switches; 0b101 sets it, 0b100 clears it.
    btnLokFunktie->setChecked((on & 1) != 0);
}

void THoofdForm::tbLokSnelheidChange(int position) {
    if (SelectedLoco == NoSelectedLoco) return;
    if (position == (Locos->GetLocoSpeed(SelectedLoco) & StepBits)) return;
    facade_.RequestLocoSpeed(SelectedLoco, position, false);
}

void THoofdForm::btnLokRichtingClick() {
    // The button has already flipped when clicked arrives. Down asks for direction 0, which
    // matches the backwards state in UpdateLocoPanel.
    const int direction = btnLokRichting->isChecked() ? 0 : 1;
    btnLokRichting->setText(direction == 1 ? QStringLiteral("V") : QStringLiteral("R"));
    if (SelectedLoco == NoSelectedLoco) return;
    facade_.RequestLocoDirection(SelectedLoco, direction);
}

void THoofdForm::btnLokFunktieClick() {
    if (SelectedLoco == NoSelectedLoco) return;
    facade_.RequestLocoFunction(SelectedLoco, 0, btnLokFunktie->isChecked(), true);
}
