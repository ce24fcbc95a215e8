#pragma once

#include <QDialog>
#include <functional>

#include "operation/Lokmeten.h"

class Clock;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class TLoks;

// "Lok einmessen": measures one loco's speed at its steps with the measuring stretch, the CdB
// TachoMesser or a uCon RailSpeed module and fills its speed profile on OK. The measuring runs
// in the engine, stepped by this window's timer. GUI thread only.
class TfrmLokInmeten : public QDialog {
  public:
    static constexpr int TickMs = 20;

    struct Environment {
        TLoks* locos = nullptr;
        Clock* clock = nullptr;
        // The sensors of the options slot (0..3) that measures; null when it has none.
        std::function<TachoMeter*(int slot)> tacho;
        std::function<RailSpeedUnit*(int slot)> railSpeed;
        std::function<bool(int sensor)> sensorOn;
        // Writes the options file; the program's is OPTIES::WriteFile.
        std::function<bool()> writeOptions;
        int tickMs = TickMs;
    };

    TfrmLokInmeten(QWidget* parent, Environment environment);
    ~TfrmLokInmeten() override;

    // The loco to measure, before showing (the window's tag).
    void SetLoco(int loco) { loco_ = loco; }
    // The sensor store's measuring listener.
    SensorListener* MeasuringListener() { return &measuring_; }
    const LocoMeasuring& Measuring() const { return measuring_; }

    QButtonGroup* MethodGroup() const { return rgMethode_; }
    QButtonGroup* PulseSensorGroup() const { return rgPulsgever_; }
    QComboBox* StationBox() const { return cbCentrale_; }
    QLineEdit* MmPerPulseEdit() const { return edGeverMmPuls_; }
    QLineEdit* LeftEdit() const { return edLinks_; }
    QLineEdit* MiddleEdit() const { return edMidden_; }
    QLineEdit* RightEdit() const { return edRechts_; }
    QLineEdit* LengthEdit() const { return edLengte_; }
    QCheckBox* FastBox() const { return cbSnel_; }
    QPushButton* StartButton() const { return sbStart_; }
    QPushButton* DirectionButton() const { return btnLokrichting_; }
    QPushButton* OkButton() const { return btnOK_; }
    QPushButton* CancelButton() const { return btnAbbruch_; }
    QLabel* StepLabel() const { return lblFS_; }
    QLineEdit* SpeedEdit() const { return edSnelheid_; }
    QGroupBox* SensorGroup() const { return gbMelder_; }
    QGroupBox* PulseGroup() const { return gbGeber_; }

    void sbStartClick(bool down);
    void btnOKClick();
    void btnLokrichtingClick();

  protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing ends a running measurement, which stops the loco.
    void done(int result) override;

  private:
    // Drives the loco of the store without ramps.
    class StoreLoco : public MeasuringLoco {
      public:
        StoreLoco(TLoks& locos, const int& loco) : locos_(locos), loco_(loco) {}
        void RunAt(int step) override;
        void SetDirection(int direction) override;

      private:
        TLoks& locos_;
        const int& loco_;
    };

    void LoadControls();
    void StoreControls();
    void ShowMethod();
    void Tick();
    void Finish();
    int MeasuringSlot() const;

    Environment environment_;
    int loco_ = 0;
    StoreLoco storeLoco_;
    LocoMeasuring measuring_;
    QTimer* timer_;

    QLineEdit* edLokInEdit_;
    QButtonGroup* rgMethode_;
    QComboBox* cbCentrale_;
    QGroupBox* gbMelder_;
    QLineEdit* edLinks_;
    QLineEdit* edMidden_;
    QLineEdit* edRechts_;
    QLineEdit* edLengte_;
    QCheckBox* cbSnel_;
    QGroupBox* gbGeber_;
    QButtonGroup* rgPulsgever_;
    QLineEdit* edGeverMmPuls_;
    QLabel* imgRailSpeed_;
    QGroupBox* gbMaxSpeed_;
    QLineEdit* edMaxSnelheid_;
    QLineEdit* edTolerantie_;
    QLineEdit* edCV_;
    QCheckBox* cbPOM_;
    QLabel* lblCVWaarde_;
    QLabel* lblRichting_;
    QLabel* lblFS_;
    QLineEdit* edSnelheid_;
    QProgressBar* progress_;
    QPushButton* sbStart_;
    QPushButton* btnLokrichting_;
    QPushButton* btnOK_;
    QPushButton* btnAbbruch_;
};

// The program's stores, stations, clock and options file for the measuring window: the tacho
// and the RailSpeed unit are those of the slot's connected station when its driver has one.
TfrmLokInmeten::Environment ProgramMeasuringEnvironment();
