#include "ui/Hoofdwin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QThread>

#include "model/MessageTable.h"
#include "model/Opties.h"
#include "platform/Paths.h"

namespace {

// A notification message travels as a Qt event whose type is the message number.
class NotificationEvent : public QEvent {
  public:
    NotificationEvent(Notification message, int16_t wParam, int16_t lParam)
        : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam) {}
    const int16_t wParam;
    const int16_t lParam;
};

bool IsNotification(int type) {
    return type >= FirstNotification && type <= LastNotification;
}

}  // namespace

namespace {

// The message language is chosen before any text is fetched.
std::string ChosenMessageText(int n) {
    SelectMessageLanguage();
    return GetMessageText(n);
}

}  // namespace

THoofdForm::THoofdForm(QWidget* parent, std::string optionsPath)
    : QMainWindow(parent),
      ProgramFolder(ExecutableFolder()),
      VersionText(ChosenMessageText(4)),
      DateText(GetMessageText(5)),
      mdiArea_(new QMdiArea(this)) {
    if (optionsPath.empty()) optionsPath = OptionsFolder() + "/Quorailix.cfg";
    if (!Options.ReadFile(optionsPath)) Options.SetDefaults();
    setWindowTitle(QStringLiteral("Quorailix"));
    setCentralWidget(mdiArea_);
    menuBar();  // present from the start; the menus come with the commands
    SetMainWindow(this);
}

THoofdForm::~THoofdForm() {
    if (MainWindow() == this) SetMainWindow(nullptr);
}

void THoofdForm::ToggleHalt() {
    RunOnGuiThread([this] { halt_ = !halt_; });
}

MessageResult THoofdForm::ShowMessageBox(const std::string& text, const std::string& caption,
                                         MessageButtons buttons, MessageIcon icon) {
    MessageResult result = MessageResult::Ok;
    RunOnGuiThread([&] {
        QMessageBox::StandardButtons standard = QMessageBox::Ok;
        switch (buttons) {
            case MessageButtons::Ok:
                standard = QMessageBox::Ok;
                break;
            case MessageButtons::OkCancel:
                standard = QMessageBox::Ok | QMessageBox::Cancel;
                break;
            case MessageButtons::YesNo:
                standard = QMessageBox::Yes | QMessageBox::No;
                break;
            case MessageButtons::YesNoCancel:
                standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
                break;
        }
        QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
        switch (icon) {
            case MessageIcon::None:
                boxIcon = QMessageBox::NoIcon;
                break;
            case MessageIcon::Exclamation:
                boxIcon = QMessageBox::Warning;
                break;
            case MessageIcon::Question:
                boxIcon = QMessageBox::Question;
                break;
            case MessageIcon::Information:
                boxIcon = QMessageBox::Information;
                break;
        }
        QMessageBox box(boxIcon, QString::fromStdString(caption), QString::fromStdString(text),
                        standard, this);
        switch (box.exec()) {
            case QMessageBox::Cancel:
                result = MessageResult::Cancel;
                break;
            case QMessageBox::Yes:
                result = MessageResult::Yes;
                break;
            case QMessageBox::No:
                result = MessageResult::No;
                break;
            default:
                result = buttons == MessageButtons::Ok         ? MessageResult::Ok
                         : buttons == MessageButtons::OkCancel ? MessageResult::Cancel
                                                               : MessageResult::No;
        }
    });
    return result;
}

void THoofdForm::AddMessage(const std::string& text, int level) {
    // Queued, not waited for: the caller may be a thread the GUI thread is waiting for.
    auto add = [this, text, level] {
        if (frmMeldingen_) frmMeldingen_->AddMessage(text, level);
    };
    if (QThread::currentThread() == thread()) {
        add();
    } else {
        QMetaObject::invokeMethod(this, add, Qt::QueuedConnection);
    }
}

TfrmMeldingen* THoofdForm::ShowMessagesWindow() {
    if (!frmMeldingen_) {
        frmMeldingen_ = new TfrmMeldingen;
        mdiArea_->addSubWindow(frmMeldingen_)->setAttribute(Qt::WA_DeleteOnClose);
    }
    frmMeldingen_->show();
    return frmMeldingen_;
}

void THoofdForm::PostNotification(Notification message, int16_t wParam, int16_t lParam) {
    QCoreApplication::postEvent(this, new NotificationEvent(message, wParam, lParam));
}

void THoofdForm::RunOnGuiThread(const std::function<void()>& step) {
    if (QThread::currentThread() == thread()) {
        step();
    } else {
        QMetaObject::invokeMethod(this, step, Qt::BlockingQueuedConnection);
    }
}

void THoofdForm::closeEvent(QCloseEvent* e) {
    Options.WriteFile();
    QMainWindow::closeEvent(e);
}

bool THoofdForm::event(QEvent* e) {
    if (IsNotification(e->type())) {
        const auto* n = static_cast<NotificationEvent*>(e);
        Dispatch(static_cast<Notification>(e->type()), n->wParam, n->lParam);
        return true;
    }
    return QMainWindow::event(e);
}

void THoofdForm::Dispatch(Notification, int16_t, int16_t) {
    // The handlers arrive with the windows they repaint.
}
