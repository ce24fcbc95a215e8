#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "editors/OptiesModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class SerialPortMap;

// "Einstellungen": every program option on five pages. It edits a copy taken at show; OK
// checks the typed numbers, hands the copy to the main window and writes the options file,
// "Abbruch" and the close box drop it. Made at start-up, shown modally. GUI thread.
class TfrmOpties : public QDialog {
    Q_OBJECT

  public:
    // What the dialog needs from the program; tests answer the dialogs themselves.
    struct Seams {
        OptiesModel::ApplyChange apply;
        // The slot's settings dialog on the copy's slot, modal; true when confirmed.
        std::function<bool(StationSlot& slot)> editSlot;
        // The open dialog started on a filter (counted from 1); the chosen file or none.
        std::function<std::optional<std::string>(int filter)> chooseFile;
        // The font dialog started on a font; the chosen font or none.
        std::function<std::optional<TMyFont>(const TMyFont& current)> chooseFont;
        // The layout's file name, for the loco file name that is not set yet.
        std::function<std::string()> layoutFile;
    };

    // `ports` names the devices of the port numbers in the slot labels.
    TfrmOpties(Seams seams, const SerialPortMap& ports, QWidget* parent = nullptr);

    // The filter list of the open dialog, in the order StartupFileFilter counts.
    static const QStringList FileFilters;

    QTabWidget* pcOpties;
    QPushButton* btnEinde;
    QPushButton* btnAbbruch;
    std::array<QComboBox*, StationSlotCount> cbSysteem{};
    std::array<QLabel*, StationSlotCount> lblSysteem{};
    std::array<QPushButton*, StationSlotCount> BtnSysteem{};
    QCheckBox* cbRelatief;
    QCheckBox* cbWebIf;
    QLineEdit* edWebIfPort;
    QCheckBox* cbSRCPServer;
    QComboBox* cbSymboolGrootte;
    QCheckBox* cbSBBSeinen;
    QComboBox* colbWslNrAchtergrond;
    QPushButton* btnWslNrFontDlg;
    QPushButton* btnTrnNrFontDlg;
    QTableWidget* sgZuggattung;

    // The copy being edited, for looking at.
    const OptiesModel& Model() const { return model_; }

    void btnEindeClick();
    void cbSysteemChange(int slot);
    void BtnSysteemClick(int slot);
    void cbWebIfClick();
    void SelectFileClick(StartupFile file);
    void FontDlgClick(bool trainNumberFont);

    // A colour box item's colour value, and the name of the panel background's item.
    static constexpr const char* PanelBackgroundName = "Tischhintergrund";

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void AddPage(QWidget* page, const char* title);
    void BuildGeneralPage();
    void BuildStationsPage();
    void BuildProcessingPage();
    void BuildAppearancePage();
    void BuildCategoriesPage();

    // Fill steps 2 to 7 from the copy; the station controls alone after a slot dialog.
    void Fill();
    void FillStations();
    void FillColours();
    void UpdateClientMode();
    void UpdateSbbSignals();
    // Every list and check box into the copy; the texts wait for OK's checks.
    void StoreChoices();
    OptionsTexts ReadTexts() const;

    Seams seams_;
    const SerialPortMap& ports_;
    OptiesModel model_;
    std::array<QLineEdit*, StartupFileCount> fileFields_{};
    QLineEdit* edMeldTijd_;
    QLineEdit* edServernaam_;
    QLineEdit* edTCPPort_;
    QLineEdit* edSecPerMinuut_;
    QLineEdit* edVertrekpause_;
    QLineEdit* edKansKeren_;
    QComboBox* cbSchaal_;
    QLineEdit* edS88Filter_;
    QCheckBox* cbNetwerkServer_;
    QRadioButton* rbWaagerecht_;
    QRadioButton* rbSenkrecht_;
};
