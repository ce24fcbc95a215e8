#pragma once

#include <QDialog>
#include <functional>

#include "editors/ProgEditModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RecordNavigator;

// "Bearbeiten von Makros": one of the 200 macros as its 30 numbered lines in the call form,
// and whether the sensor with its number may start it. Made once at start-up, shown without
// waiting; storing works in every mode. GUI thread.
class TfrmProgEdit : public QDialog {
    Q_OBJECT

  public:
    // `markModified` marks the macros changed.
    TfrmProgEdit(PROG& macros, std::function<void()> markModified, QWidget* parent = nullptr);

    QLabel* const lblNummer;
    QLineEdit* const edMacroInEdit;
    QPlainTextEdit* const mmoRegels;
    QCheckBox* const cbStartMetMelder;
    QPushButton* const btnPrev;
    QPushButton* const btnNext;
    QPushButton* const btnTest;
    QPushButton* const btnBewaar;
    QPushButton* const btnClose;
    QPushButton* const btnWis;

    int Macro() const;
    void ShowMacro();
    // The lines into the macro the number names; a refusal is shown and stores nothing.
    bool StoreMacro();
    // "Prüfen": the lines checked and shown in their call form, nothing stored.
    void btnTestClick();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    std::vector<std::string> Memo() const;
    void ShowLines(const std::vector<std::string>& lines);
    bool ShowRefusal(const std::variant<int, Refusal, LineRefusal>& result);
    void btnWisClick();

    PROG& macros_;
    std::function<void()> markModified_;
    ProgEditModel model_;
    RecordNavigator* navigator_;
};
