#pragma once

#include <QDialog>

#include "editors/FontChooser.h"
#include "editors/SeinhuisEditModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ReadOnlyMode;
class RecordNavigator;

// "Stellwerk": the settings of one of the 25 signal-box panels, its part of the plan, zoom and
// appearance. Made at start-up and shown modally by EditPanel. The dialog edits a copy, fonts
// included, so "Abbruch" leaves the panel as it was; it stores only in EDIT. GUI thread.
class TfrmSeinhuisEdit : public QDialog {
    Q_OBJECT

  public:
    TfrmSeinhuisEdit(TSeinhuizen& panels, std::function<void()> markModified,
                     std::function<void(int)> repaint, FontChooser chooseFont,
                     QWidget* parent = nullptr);

    QPushButton* const btnVorig;
    QPushButton* const btnWis;
    QPushButton* const BtnAnnuleer;
    QPushButton* const btnOK;
    QPushButton* const btnVolgend;
    QLineEdit* const edSeinhuisInEdit;
    QLineEdit* const edNaam;
    QLineEdit* const edBoven;
    QLineEdit* const edOnder;
    QLineEdit* const edLinks;
    QLineEdit* const edRechts;
    QComboBox* const cbWslNrType;
    QPushButton* const btnWslNrFontDlg;
    QComboBox* const colbWslNrAchtergrond;
    QPushButton* const btnTrnNrFontDlg;
    QCheckBox* const cbExclusief;
    QComboBox* const cbSymboolGrootte;
    QCheckBox* const cbStandTonen;
    QCheckBox* const cbSBBSeinen;
    QCheckBox* const cbESTWButtons;
    QLineEdit* const edZoomX;
    QLineEdit* const edZoomY;

    // Shows panel `panel` (-1: the panel shown last) modally, editable only in EDIT; other
    // numbers do nothing. Result() tells how it closed.
    void EditPanel(int panel);
    // The panel after OK, -1 after "Abbruch".
    int Result() const { return result_; }
    int Panel() const;
    // The working copy, with the fonts chosen so far.
    const TSeinhuis& Edited() const { return edited_; }

    void btnOKClick();
    void BtnAnnuleerClick();
    void btnWisClick();
    void btnWslNrFontDlgClick();
    void btnTrnNrFontDlgClick();
    void cbSymboolGrootteChange();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void Load(int panel);
    // The boxes into the working copy; a refusal is shown and false returned.
    bool TakeFields();
    void SelectColour(uint32_t colour);

    SeinhuisEditModel model_;
    FontChooser chooseFont_;
    TSeinhuis edited_;
    int result_ = -1;
    RecordNavigator* navigator_;
    ReadOnlyMode* readOnly_;
};
