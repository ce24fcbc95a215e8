#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The "Info" box: version, date, and what the connected command stations and the RailCom unit
// say of their own versions.
class TAboutBox : public QDialog {
    Q_OBJECT

  public:
    struct RailComVersion {
        int software = 0;  // tenths: 21 is 2.1
        int hardware = 0;
        int serialNumber = 0;
    };

    explicit TAboutBox(QWidget* parent = nullptr);

    // Fills the box before it is shown: an empty station entry is a slot without interface.
    void Fill(const QString& versionText, const QString& dateText,
              const std::array<std::optional<std::string>, 4>& stationVersions,
              const std::optional<RailComVersion>& railCom);

    QString StationLines() const;
    QString RailComSoftware() const;
    QString RailComHardware() const;
    QString RailComSerial() const;

  private:
    QLabel* lblVersion_;
    QLabel* lblDatum_;
    QPlainTextEdit* mmoLDTVersie_;
    QLineEdit* edRCVersieSW_;
    QLineEdit* edRCVersieHW_;
    QLineEdit* edRCSerNo_;
};
