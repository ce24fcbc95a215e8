#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "editors/HulptoetsModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ReadOnlyMode;
class RecordNavigator;

// "Hilfstasten": one of the 128 auxiliary keys, its kind and the elements it acts on. Made at
// start-up and shown modally by EditKey. Stores only in EDIT; in STOP and GO it only shows.
// GUI thread.
class TfrmHulptoets : public QDialog {
    Q_OBJECT

  public:
    TfrmHulptoets(HULPTOETSEN& keys, std::function<void()> markModified,
                  QWidget* parent = nullptr);

    QPushButton* const btnVorig;
    QPushButton* const btnWis;
    QPushButton* const BtnAnnuleer;
    QPushButton* const btnOK;
    QPushButton* const btnVolgend;
    QLabel* const lblNummer;
    QLabel* const lblToetsType;
    QComboBox* const cbToetsType;
    QLineEdit* const edToetsInEdit;
    QPlainTextEdit* const mmoWissels;
    // "Weichen:" to "Bahnhof:", in the order of HulptoetsModel::Targets; one is shown.
    std::array<QLabel*, 7> targetLabels;

    // Shows key `key` (-1: the key shown last) modally, browsing as asked, editable only in
    // EDIT. The key as given; -1 for a key above the last one, which opens nothing.
    int EditKey(int key, bool browsing);
    int Key() const;

    // Typing a key number shows that key without storing the one shown.
    void edToetsInEditChange();
    void btnOKClick();
    void btnWisClick();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void Load(int key);
    void ShowTargetsLabel(int kind);
    QStringList Lines() const;
    bool Store(int key);

    HulptoetsModel model_;
    RecordNavigator* navigator_;
    ReadOnlyMode* readOnly_;
};
