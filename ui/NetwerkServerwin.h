#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QTimer;

// "NetzwerkServer": the clients connected to this instance's server, one line each, kept up
// to date while the window is shown. GUI thread.
class TfrmNetwerkServer : public QDialog {
    Q_OBJECT

  public:
    // `connections` names the open connections; empty while no server runs.
    explicit TfrmNetwerkServer(std::function<std::vector<std::string>()> connections,
                               QWidget* parent = nullptr);

    // The list as it was last shown.
    QString ClientsText() const;
    // The list rebuilt from the connections now open.
    void RefreshClients();

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    std::function<std::vector<std::string>()> connections_;
    QPlainTextEdit* mmoClients;
    QTimer* refresh_;
};
