#pragma once

#include <QStringList>
#include <optional>
#include <string>

class QPrinter;
class QWidget;

// One of the main window's file dialogs.
struct FileDialogSetup {
    const char* name;
    bool save;
    const char* title;  // empty for the platform's own
    const char* defaultSuffix;
    // Pairs of a description and a pattern, separated by vertical bars.
    const char* filter;
    bool mustExist;
    // Every dialog but the export starts in the current folder.
    bool startInCurrentFolder;
};

enum class FileDialog {
    BaanOpen,
    BaanSave,
    MacroOpen,
    MacroSave,
    DienstOpen,
    DienstSave,
    SeinhuisOpen,
    SeinhuisSave,
    OpenTrein,
    SaveTreinen,
    OpenLoks,
    SaveExportLok,
};

const FileDialogSetup& DialogSetup(FileDialog dialog);
// The filter's pairs as name filters: the description, with the pattern added in brackets
// when it does not hold it already.
QStringList NameFilters(const char* filter);

// How the main window asks for file names and the printer; a test answers in its place.
// GUI thread.
class FileDialogAccess {
  public:
    virtual ~FileDialogAccess() = default;
    // The chosen name, with the default extension when typed without one; none when cancelled.
    virtual std::optional<std::string> AskFileName(FileDialog dialog, const std::string& start,
                                                   QWidget* parent);
    // The print dialog on `printer`: one copy, no printing to a file; true after OK.
    virtual bool AskPrinter(QPrinter& printer, QWidget* parent);
};
