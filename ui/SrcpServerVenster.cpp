/*
 * Carries SRCP requests into the main window and shows who is connected. MainWindowSrcpHost turns
 * the server's calls into button clicks and facade requests on the main window, while
 * TfrmSRCPServer owns the server and hands it the stored settings at a start. A timer polls the
 * session names between show and hide; the server itself starts and stops independently of the
 * window's visibility.
 */
#include "ui/SrcpServerVenster.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Hoofdwin.h"

namespace {
constexpr int RefreshMs = 500;
}

OperatingMode MainWindowSrcpHost::GetOperatingMode() const { return main_.GetOperatingMode(); }

void MainWindowSrcpHost::PostToGuiThread(std::function<void()> step) {
    // Queued, so the step runs later from the event loop of the main window's thread, even when
    // the caller is already on that thread. Qt drops the step if the main window is destroyed
    // first.
    QMetaObject::invokeMethod(&main_, std::move(step), Qt::QueuedConnection);
}

bool MainWindowSrcpHost::SwitchPower(bool on) {
    if (on) {
        main_.sbGoClick();
    } else {
        main_.sbStopClick();
    }
    // The clicks report nothing here, so success is judged by reading the mode back.
    return main_.GetOperatingMode() == (on ? OperatingMode::GO : OperatingMode::STOP);
}

int MainWindowSrcpHost::ConnectStations() { return main_.ConnectInterfaces(); }

void MainWindowSrcpHost::SetLocoDirection(int loco, int direction) {
    main_.Facade().RequestLocoDirection(loco, direction);
}

void MainWindowSrcpHost::SetLocoSpeed(int loco, int step, bool noRamp) {
    main_.Facade().RequestLocoSpeed(loco, step, noRamp);
}

void MainWindowSrcpHost::SetLocoFunction(int loco, int output, bool on) {
    main_.Facade().RequestLocoFunction(loco, output, on, true);
}

TfrmSRCPServer::TfrmSRCPServer(SrcpServerHost& host, QWidget* parent)
    : QDialog(parent),
      lblConnected(new QLabel(QStringLiteral("Verbunden mit:"), this)),
      mmoClients(new QPlainTextEdit(this)),
      btnClose(new QPushButton(QStringLiteral("OK"), this)),
      server_(&host) {
    setObjectName(QStringLiteral("frmSRCPServer"));
    setWindowTitle(QStringLiteral("SRCP Server"));
    mmoClients->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblConnected);
    layout->addWidget(mmoClients);
    layout->addWidget(btnClose, 0, Qt::AlignRight);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    refresh_.setInterval(RefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &TfrmSRCPServer::RefreshClients);
}

TfrmSRCPServer::~TfrmSRCPServer() { StopServer(); }

int TfrmSRCPServer::StartServer() {
    // A running server keeps the settings it was started with; new ones need StopServer first.
    if (server_.Active()) return 0;
    return server_.Start(settings_);
}

void TfrmSRCPServer::StopServer() { server_.Stop(); }

void TfrmSRCPServer::RefreshClients() {
    QStringList lines;
    for (const std::string& name : server_.SessionNames()) lines << QString::fromStdString(name);
    const QString text = lines.join(QLatin1Char('\n'));
    // Setting the text resets the cursor and selection, so an unchanged list is left alone at each
    // tick.
    if (mmoClients->toPlainText() != text) mmoClients->setPlainText(text);
}

void TfrmSRCPServer::showEvent(QShowEvent* event) {
    // Fills the list at once instead of leaving the old one until the first tick.
    RefreshClients();
    refresh_.start();
    QDialog::showEvent(event);
}

void TfrmSRCPServer::hideEvent(QHideEvent* event) {
    refresh_.stop();
    QDialog::hideEvent(event);
}
