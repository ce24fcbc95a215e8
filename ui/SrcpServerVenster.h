#pragma once

#include <QDialog>
#include <QTimer>

#include "network/SrcpServer.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class THoofdForm;

// The main window as the SRCP server's host: power through its Go and Stop buttons, the
// stations through its connection, the locos through its command facade.
class MainWindowSrcpHost : public SrcpServerHost {
  public:
    explicit MainWindowSrcpHost(THoofdForm& main) : main_(main) {}
    OperatingMode GetOperatingMode() const override;
    void PostToGuiThread(std::function<void()> step) override;
    bool SwitchPower(bool on) override;
    int ConnectStations() override;
    void SetLocoDirection(int loco, int direction) override;
    void SetLocoSpeed(int loco, int step, bool noRamp) override;
    void SetLocoFunction(int loco, int output, bool on) override;

  private:
    THoofdForm& main_;
};

// "SRCP Server": the server that follows the SRCP option, and the list of its sessions, one
// line each with the peer's address and host name. GUI thread.
class TfrmSRCPServer : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmSRCPServer(SrcpServerHost& host, QWidget* parent = nullptr);
    // Every session is closed before the window goes.
    ~TfrmSRCPServer() override;

    // The port and access of the next start; 4303 on 127.0.0.1 unless set.
    void SetSettings(const SrcpServerSettings& settings) { settings_ = settings; }
    // Opens the listener when it is not open; 0 or its errno value.
    int StartServer();
    void StopServer();
    bool ServerActive() const { return server_.Active(); }
    SocketAddress ServerAddress() const { return server_.Address(); }
    // The session list rebuilt; every half second while the window shows.
    void RefreshClients();

    QLabel* const lblConnected;
    QPlainTextEdit* const mmoClients;
    QPushButton* const btnClose;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    SrcpServer server_;
    SrcpServerSettings settings_;
    QTimer refresh_;
};
