#pragma once

#include <optional>

#include "ui/About.h"
#include "ui/StationLink.h"

class SerialPortMap;

// The program's RailCom reader behind the main window's link: opening its port publishes it
// as `RailComReader` (the first station's polls, the block store's queries, the about box),
// closing withdraws it before the port closes. The port number's device comes from the port
// map. GUI thread.
RailComFactory RailComReaderFactory(const SerialPortMap& ports);

// The message for a RailCom port that failed to open with that system error. GUI thread.
void ShowRailComPortError(int port, int error);

// Gives the unit's detector that number: through the running reader, which keeps reading, or
// else on the options' RailCom port opened for this alone. A port that fails is shown.
// GUI thread.
void ProgramRailComDetector(const SerialPortMap& ports, int detector);

// The unit's versions as the running reader asks them; none without a reader or an answer.
// GUI thread.
std::optional<TAboutBox::RailComVersion> RunningRailComVersion();
