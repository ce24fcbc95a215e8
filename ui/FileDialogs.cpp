/*
 * Turns one of the main window's fixed dialog descriptions into a Qt file dialog and returns the
 * chosen name, and likewise runs the print dialog. AskFileName looks up the row with DialogSetup,
 * lets NameFilters translate its filter text, and gives no value when the user cancels. The
 * methods are virtual, so a replacement can answer without showing a window.
 */
#include "ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <array>

namespace {

// The rows must stay in the order of the FileDialog enum, because DialogSetup uses the enum value
// as the index. The two flags at the end of a row are mustExist and startInCurrentFolder.
constexpr std::array<FileDialogSetup, 12> Setups = {{
    {"dlgBaanOpen", false, "Anlagedatei öffnen", "zvw",
     "Quorailix Anlage (*.zvw)|*.zvw|Quorailix für DOS (*.zvt)|*.zvt|Alle Dateien (*.*)|*.*",
     false, true},
    {"dlgBaanSave", true, "Anlage speichern", "zvw", "Quorailix Anlage  (*.zvw)|*.zvw", false,
     true},
    {"dlgMacroOpen", false, "Makros öffnen", "prg",
     "Makros für Quorailix (*.prg)|*.prg|Alle Dateien (*.*)|*.*", true, true},
    {"dlgMacroSave", true, "Makros speichern", "prg", "Makros für Quorailix (*.prg)|*.prg", false,
     true},
    {"dlgDienstOpen", false, "Fahrplan öffnen", "drg",
     "Fahrplan für Quorailix (*.drg)|*.drg|Alle Dateien (*.*)|*.*", true, true},
    {"dlgDienstSave", true, "Fahrplan speichern", "drg", "Fahrplan für Quorailix (*.drg)|*.drg",
     false, true},
    {"dlgSeinhuisOpen", false, "Stellwerke öffnen", "stw",
     "Stellwerke für Quorailix (*.stw)|*.stw|Alle Dateien (*.*)|*.*", true, true},
    {"dlgSeinhuisSave", true, "Stellwerke speichern", "stw",
     "Stellwerke für Quorailix (*.stw)|*.stw", false, true},
    {"dlgOpenTrein", false, "Züge lesen", "zug",
     "Züge für Quorailix (*.zug)|*.zug|Alle Dateien (*.*)|*.*", true, true},
    {"dlgSaveTreinen", true, "Züge speichern", "zug", "Züge für Quorailix (*.zug)|*.zug", false,
     true},
    {"dlgOpenLoks", false, "Loks importieren", "lok",
     "Loks für Quorailix (*.lok)|*.lok|Alle Dateien (*.*)|*.*", true, true},
    {"dlgSaveExportLok", true, "", "txt", "Textdatei|*.txt", false, false},
}};

}  // namespace

const FileDialogSetup& DialogSetup(FileDialog dialog) {
    return Setups.at(static_cast<size_t>(dialog));
}

QStringList NameFilters(const char* filter) {
    const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Steps through pairs; a last part without a partner is dropped. "Textdatei|*.txt" becomes
    // "Textdatei (*.txt)", while "Quorailix Anlage (*.zvw)|*.zvw" already holds its pattern and is
    // kept as it stands.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        filters << (description.contains(QLatin1Char('(') + pattern + QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters;
}

std::optional<std::string> FileDialogAccess::AskFileName(FileDialog dialog,
                                                         const std::string& start,
                                                         QWidget* parent) {
    const FileDialogSetup& setup = DialogSetup(dialog);
    QFileDialog box(parent, QString::fromUtf8(setup.title));
    box.setObjectName(QString::fromLatin1(setup.name));
    box.setAcceptMode(setup.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(setup.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    box.setDefaultSuffix(QString::fromLatin1(setup.defaultSuffix));
    box.setNameFilters(NameFilters(setup.filter));
    box.setOption(QFileDialog::ReadOnly, false);
    box.setSizeGripEnabled(true);
    // Opening a dialog never moves the current folder.
    if (setup.startInCurrentFolder) box.setDirectory(QDir::current());
    // Comes after setDirectory, so that a start name with a folder of its own is not overridden by
    // the current folder.
    if (!start.empty()) box.selectFile(QString::fromStdString(start));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return std::nullopt;
    return box.selectedFiles().front().toStdString();
}

bool FileDialogAccess::AskPrinter(QPrinter& printer, QWidget* parent) {
    // An empty file name takes back an earlier print to file. Both settings are made before the
    // dialog opens and stay on the caller's printer even when the user cancels.
    printer.setOutputFileName(QString());
    printer.setCopyCount(1);
    QPrintDialog box(&printer, parent);
    box.setOption(QAbstractPrintDialog::PrintToFile, false);
    return box.exec() == QDialog::Accepted;
}
