/*
 * Runs the Qt application around one main window, which gets the command-line arguments without
 * the program name. A standard exception that escapes becomes a message box and exit code 1.
 */
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "editors/InstallEditors.h"
#include "ui/Hoofdwin.h"
#include "ui/Symbolen.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorailix"));
    try {
        int result = 0;
        {
            THoofdForm mainWindow(nullptr, {}, std::vector<std::string>(argv + 1, argv + argc));
            InstallEditors(mainWindow);
            mainWindow.show();
            result = QApplication::exec();
        }
        // The inner scope has already destroyed the window here, so its destructor still had the
        // style sheets.
        FreeStyleSheets();
        return result;
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Quorailix"), QString::fromUtf8(e.what()));
        return 1;
    }
}
