#pragma once

#include <functional>
#include <memory>
#include <string>

#include "network/WebIf.h"

class CommandFacade;

// The web interface as the program runs it: its commands go through the main window's
// command facade and its Stop and Go buttons, on the GUI thread.
class WebIfLink : public WebIfHost {
  public:
    struct MainWindowActions {
        std::function<void()> stop;
        std::function<void()> go;
        // Queues a step on the GUI thread and returns at once.
        std::function<void(std::function<void()>)> post;
    };

    WebIfLink(CommandFacade& facade, MainWindowActions actions);
    ~WebIfLink() override;

    // Serves the folder (the program's `WebIf` beside it) on the port; who may connect comes
    // from the access file (see network/WebIfAccess.h), whose faults are logged. 0, or the
    // errno value of the failed listener.
    int Start(uint16_t port, const std::string& accessFile, const std::string& folder);
    TWebIf& Server() { return server_; }

    void RequestLocoSpeed(int loco, int step, bool noRamp) override;
    void RequestLocoDirection(int loco, int direction) override;
    void RequestLocoFunction(int loco, int output, bool on) override;
    void RequestNextPosition(int turnout) override;
    void RequestTurnoutPosition(int turnout, int position) override;
    void StopClick() override { actions_.stop(); }
    void GoClick() override { actions_.go(); }
    void PostToGuiThread(std::function<void()> step) override { actions_.post(std::move(step)); }

  private:
    CommandFacade& facade_;
    MainWindowActions actions_;
    TWebIf server_{this};
};
