#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The splash window: version and date while the program starts; it closes itself after three
// seconds or at a click.
class TSplashForm : public QWidget {
    Q_OBJECT

  public:
    TSplashForm(const QString& versionText, const QString& dateText, QWidget* mainWindow);

    QString VersionShown() const;
    QString DateShown() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void CentreOn(const QWidget* mainWindow);

    QLabel* stVersie_;
    QLabel* stDatum_;
    QTimer* timer_;
};
