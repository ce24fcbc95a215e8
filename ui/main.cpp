/*
 * Starts Qt, shows the main window and runs the event loop; a std::exception caught here becomes a
 * message box and exit code 1.
 */
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "ui/Hoofdwin.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorailix"));
    try {
        // Built inside the try so that exceptions from its constructor are reported too.
        THoofdForm mainWindow;
        mainWindow.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Quorailix"), QString::fromUtf8(e.what()));
        return 1;
    }
}
