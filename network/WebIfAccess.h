#pragma once

#include <string>
#include <string_view>

#include "platform/TcpListener.h"

// Who may reach the web interface, from its access file ("WebIf.cfg" beside the options):
//
//   bind=0.0.0.0
//   allow=192.168.1.0/24
//   allow=192.168.1.20
//
// Without the file only this computer reaches it (127.0.0.1). Blank lines and lines starting
// with "#" are skipped.

// Reads the text into `listener`; on a bad line returns false with the line named in `error`
// and leaves `listener` as it was.
bool ParseWebIfAccess(std::string_view text, ListenerSettings& listener, std::string& error);
