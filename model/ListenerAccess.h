#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/TcpListener.h"

// Who may reach each of this instance's TCP listeners: its bind address, the peers it admits
// and how many connections it takes at once. They live in a small text file beside the
// options file (whose byte layout stays as it is), one setting a line, named by the listener:
//
//   network.bind=192.168.1.10
//   network.allow=192.168.1.0/24
//   network.allow=192.168.2.7
//   network.limit=8
//   discovery.port=10082
//
// A listener without lines keeps ListenerSettings' defaults: 127.0.0.1, every peer that can
// reach that, 8 connections. The discovery responder's port is a line of its own (0 takes a
// free one). Lines starting with "#" are comments. GUI thread only.
class ListenerAccess {
  public:
    static constexpr const char* FileName = "Quorailix.access";
    static constexpr int HighestLimit = 64;
    static constexpr int DefaultDiscoveryPort = 10082;

    // The access file that belongs to an options file: beside it, under FileName.
    static std::filesystem::path BesideOptions(const std::filesystem::path& optionsFile);

    // The settings of `listener` ("network"); the port is left 0 for the caller to set.
    ListenerSettings For(const std::string& listener) const;
    int DiscoveryPort() const { return discoveryPort_; }

    // Reads the file over these settings. A missing file gives the defaults. A file with any
    // damaged line is refused as a whole, so that a mistyped allow-list entry never opens a
    // listener wider than meant: false, the settings as they were, and every damaged line
    // described in `problems`.
    bool Read(const std::filesystem::path& file, std::vector<std::string>& problems);

  private:
    std::map<std::string, ListenerSettings> listeners_;
    int discoveryPort_ = DefaultDiscoveryPort;
};
