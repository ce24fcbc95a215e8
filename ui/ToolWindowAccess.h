#pragma once

#include <string>

class QRect;
class QWidget;

// The tool windows and dialogs that the main window's menus and tool bar open but that come
// with other parts of the program.
enum class ToolWindow {
    LocoList,
    Trains,
    SensorMonitor,
    TimetableEditor,
    ShadowStations,
    MacroEditor,
    Options,
    Logging,
    Search,
    Overviews,
    LocoProgramming,
    NetworkServer,
    SrcpServer,
    SensorBus,
    Td88,
    RailCom,
    CommandWindow,  // the hot key Alt+C
};

// One request to show or close a tool window.
struct ToolWindowCall {
    ToolWindow window;
    // False closes the window, keeping the object.
    bool visible = true;
    // The timetable editor as an MDI child rather than a window of its own.
    bool asChild = false;
};

// The main window holds one of these; until those windows exist it holds this one, which
// answers that none is available. GUI thread.
class ToolWindowAccess {
  public:
    virtual ~ToolWindowAccess() = default;
    // False when the window does not exist (yet).
    virtual bool Show(const ToolWindowCall& /*call*/) { return false; }
    // The trains window's caption, and its list after the trains were read; nothing without it.
    virtual void SetTrainsCaption(const std::string& /*caption*/) {}
    virtual void RefreshTrains() {}
    // The window-layout kind of a main window's child that was made here; 0 for any other.
    virtual int WindowLayoutKind(const QWidget* /*child*/) const { return 0; }
    // A window of a saved window-layout kind made again at its place and shown; false when
    // no window of that kind is made here.
    virtual bool RestoreWindow(int /*kind*/, const QRect& /*geometry*/) { return false; }
    // The SRCP server runs while its option is on; without the window nothing runs.
    virtual void FollowSrcpOption(bool /*on*/) {}
};
