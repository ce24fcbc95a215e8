/*
 * Connects the web server to the program: requests arriving through the WebIfHost interface are
 * passed to the command facade or to the main window's actions. Start builds the settings, reads
 * the access file and launches the server; the destructor stops it. The facade is held by
 * reference and must outlive this object.
 */
#include "ui/WebIfLink.h"

#include <fstream>
#include <iterator>

#include "model/Log.h"
#include "network/WebIfAccess.h"
#include "ui/CommandFacade.h"

WebIfLink::WebIfLink(CommandFacade& facade, MainWindowActions actions)
    : facade_(facade), actions_(std::move(actions)) {}

// The server's thread posts to the GUI thread; it ends before the facade and the actions go.
WebIfLink::~WebIfLink() {
    server_.Stop();
}

int WebIfLink::Start(uint16_t port, const std::string& accessFile, const std::string& folder) {
    WebIfSettings settings;
    settings.listener.bind.port = port;
    // If the file cannot be opened, parsing is skipped without a log line and the listener keeps
    // its defaults apart from the port.
    if (std::ifstream in(accessFile, std::ios::binary); in) {
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::string error;
        // A parse error is logged but does not end Start; the server is still launched with the
        // settings as the parser left them.
        if (!ParseWebIfAccess(text, settings.listener, error))
            Logger.LogPrint(LOG_ALWAYS, "%s: %s", accessFile.c_str(), error.c_str());
    }
    settings.folder = folder;
    const int error = server_.Start(settings);
    if (error != 0)
        Logger.LogPrint(LOG_ALWAYS, "Webserver an Port %u: Fehler %d", static_cast<unsigned>(port),
                        error);
    return error;
}

void WebIfLink::RequestLocoSpeed(int loco, int step, bool noRamp) {
    facade_.RequestLocoSpeed(loco, step, noRamp);
}

void WebIfLink::RequestLocoDirection(int loco, int direction) {
    facade_.RequestLocoDirection(loco, direction);
}

void WebIfLink::RequestLocoFunction(int loco, int output, bool on) {
    facade_.RequestLocoFunction(loco, output, on, true);
}

void WebIfLink::RequestNextPosition(int turnout) {
    // Occupancy respected, no train started, no slip-turnout direction.
    facade_.RequestNextPosition(turnout, false, false, 0);
}

void WebIfLink::RequestTurnoutPosition(int turnout, int position) {
    facade_.RequestTurnoutPosition(turnout, position);
}
