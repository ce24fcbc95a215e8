/*
 * Builds a frameless window with a drawn track picture, two labels and a text field, and closes it
 * by a single-shot timer or a click. The constructor does the whole layout, starts the timer and
 * centres the window over the main window.
 */
#include "ui/Splash.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "ui/Dpi.h"

namespace {

constexpr int SplashWidth = 457;
constexpr int SplashHeight = 341;

// The splash picture: a small track diagram with a turnout and two signals.
QPixmap SplashPicture(int width, int height) {
    // A QPixmap needs the GUI application object, so the window can only be built once that
    // exists.
    QPixmap picture(width, height);
    picture.fill(QColor(0x20, 0x30, 0x48));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPen track(QColor(0xE8, 0xE8, 0xE8), 6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(track);
    const int y = height / 2;
    p.drawLine(20, y, width - 20, y);
    QPainterPath branch;
    branch.moveTo(width * 0.3, y);
    // The control points lie level with their ends, so the branch leaves the main line and joins
    // the upper track without a kink. At a width of 457 it runs from about x 137 to x 274.
    branch.cubicTo(width * 0.45, y, width * 0.45, y - 50, width * 0.6, y - 50);
    branch.lineTo(width - 20, y - 50);
    p.drawPath(branch);
    for (const auto& [x, colour] :
         {std::pair{width * 0.2, QColor(Qt::red)}, std::pair{width * 0.75, QColor(Qt::green)}}) {
        // The pen is set anew for each signal, because the disc of the one before switched it off.
        p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 3));
        p.drawLine(QPointF(x, y + 12), QPointF(x, y + 40));
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(x, y + 46), 7, 7);
    }
    return picture;
}

}  // namespace

// The window has no parent, so the main window does not delete it; mainWindow is only used for
// centring and is not kept.
TSplashForm::TSplashForm(const QString& versionText, const QString& dateText, QWidget* mainWindow)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      stVersie_(new QLabel(versionText, this)),
      stDatum_(new QLabel(dateText, this)),
      timer_(new QTimer(this)) {
    setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides it; its owner frees it
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The automatic background fill takes its colour from the Window role.
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(palette);

    auto* image = new QLabel(this);
    image->setPixmap(SplashPicture(SplashWidth, 230));
    image->setGeometry(0, 0, SplashWidth, 230);
    for (QLabel* label : {stVersie_, stDatum_}) {
        label->setStyleSheet(QStringLiteral("color: white; background: navy; padding: 2px;"));
    }
    stVersie_->setGeometry(10, 240, 200, 22);
    // Leaves 10 pixels at the right: 457 - 210 = 247, plus a width of 200, ends at 447.
    stDatum_->setGeometry(SplashWidth - 210, 240, 200, 22);
    auto* memo =
        new QLabel(QStringLiteral("Quorailix\nDigitale Steuerungssoftware für Windows"), this);
    memo->setStyleSheet(QStringLiteral("background: white; padding: 4px;"));
    memo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    memo->setGeometry(10, 270, SplashWidth - 20, SplashHeight - 280);
    // A click anywhere on the window closes it.
    for (QWidget* child : {static_cast<QWidget*>(image), static_cast<QWidget*>(stVersie_),
                           static_cast<QWidget*>(stDatum_), static_cast<QWidget*>(memo)}) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    timer_->setInterval(3000);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::close);
    // The three seconds count from construction, not from the moment the window appears.
    timer_->start();
    // Comes before CentreOn, which reckons with the window's own width and height.
    resize(ScaleByDpi(SplashWidth), ScaleByDpi(SplashHeight));
    CentreOn(mainWindow);
}

QString TSplashForm::VersionShown() const {
    return stVersie_->text();
}
QString TSplashForm::DateShown() const {
    return stDatum_->text();
}

void TSplashForm::CentreOn(const QWidget* mainWindow) {
    // Without a main window the position is left to the window system.
    if (mainWindow == nullptr) return;
    const QRect frame = mainWindow->frameGeometry();
    // Example: a frame at left 100 and 1000 wide, with a splash 457 wide, gives 100 + 543 / 2 =
    // 371.
    move(frame.left() + (frame.width() - width()) / 2,
         frame.top() + (frame.height() - height()) / 2);
}

void TSplashForm::showEvent(QShowEvent* event) {
    resize(ScaleByDpi(SplashWidth), ScaleByDpi(SplashHeight));
    QWidget::showEvent(event);
}

void TSplashForm::mousePressEvent(QMouseEvent* event) {
    close();
    event->accept();
}
