/*
 * Lists the names that a callback supplies in a read-only text field. Showing the window fills the
 * list and starts a timer whose ticks call RefreshClients; hiding it stops the timer, so the
 * callback is not polled for a hidden window.
 */
#include "ui/NetwerkServerwin.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "ui/Dpi.h"

namespace {
// Connections come and go without telling the window, so the shown list is renewed this often.
constexpr int RefreshMs = 500;
}  // namespace

// The callback runs on each refresh, so whatever it refers to must live as long as the window can
// be shown.
TfrmNetwerkServer::TfrmNetwerkServer(std::function<std::vector<std::string>()> connections,
                                     QWidget* parent)
    : QDialog(parent),
      connections_(std::move(connections)),
      mmoClients(new QPlainTextEdit(this)),
      refresh_(new QTimer(this)) {
    setObjectName(QStringLiteral("frmNetwerkServer"));
    setWindowTitle(QStringLiteral("NetzwerkServer"));
    auto* layout = new QVBoxLayout(this);
    auto* lblConnected = new QLabel(QStringLiteral("Verbunden mit:"), this);
    lblConnected->setObjectName(QStringLiteral("lblConnected"));
    layout->addWidget(lblConnected);
    mmoClients->setObjectName(QStringLiteral("mmoClients"));
    mmoClients->setReadOnly(true);
    layout->addWidget(mmoClients);
    auto* btnClose = new QPushButton(QStringLiteral("OK"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(btnClose, 0, Qt::AlignRight);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(refresh_, &QTimer::timeout, this, &TfrmNetwerkServer::RefreshClients);
}

QString TfrmNetwerkServer::ClientsText() const { return mmoClients->toPlainText(); }

void TfrmNetwerkServer::RefreshClients() {
    QStringList lines;
    for (const std::string& name : connections_())
        lines << QString::fromStdString(name);
    const QString text = lines.join(QLatin1Char('\n'));
    // Setting the text again would reset the cursor, selection and scroll position twice a second,
    // so an unchanged list is left alone.
    if (text != mmoClients->toPlainText()) mmoClients->setPlainText(text);
}

void TfrmNetwerkServer::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    resize(ScaleByDpi(293), ScaleByDpi(150));
    // Without this the previous list would stay visible until the first tick, 500 ms later.
    RefreshClients();
    refresh_->start(RefreshMs);
}

void TfrmNetwerkServer::hideEvent(QHideEvent* e) {
    refresh_->stop();
    QDialog::hideEvent(e);
}
