#pragma once

#include "ui/StationLink.h"

class SerialPortMap;

// The program's RailCom reader behind the main window's link: opening its port publishes it
// as `RailComReader` (the first station's polls, the block store's queries, the about box),
// closing withdraws it before the port closes. The port number's device comes from the port
// map. GUI thread.
RailComFactory RailComReaderFactory(const SerialPortMap& ports);
