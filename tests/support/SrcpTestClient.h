#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TcpClient.h"

// An SRCP client for the tests: sends lines and reads the server's replies line by line.
class SrcpTestClient {
  public:
    // Connects and reads the greeting; `Greeting()` is empty when none came.
    explicit SrcpTestClient(const SocketAddress& server) {
        connected_ = tcp_.Connect(server, 2000) == 0;
        if (connected_) greeting_ = ReadLine();
    }

    bool Connected() const { return connected_; }
    const std::string& Greeting() const { return greeting_; }

    bool SendRaw(std::string_view bytes) {
        return tcp_.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 2000)
                   .status == IoStatus::Done;
    }
    // The next reply without its LF; empty when none came within `timeoutMs` or the server
    // closed the connection.
    std::string ReadLine(int timeoutMs = 5000) {
        for (;;) {
            if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            uint8_t buffer[4096];
            const IoResult got = tcp_.Read(buffer, sizeof buffer, timeoutMs);
            if (got.status != IoStatus::Done) return {};
            pending_.append(reinterpret_cast<const char*>(buffer), got.count);
        }
    }
    std::string Ask(std::string_view line) {
        SendRaw(std::string(line) + "\n");
        return ReadLine();
    }
    // True once the server has closed the connection (what arrives before is dropped).
    bool ClosedByServer(int timeoutMs = 5000) {
        uint8_t buffer[256];
        for (;;) {
            const IoResult got = tcp_.Read(buffer, sizeof buffer, timeoutMs);
            if (got.status == IoStatus::Closed || got.status == IoStatus::Failed) return true;
            if (got.status != IoStatus::Done) return false;
        }
    }
    // The handshake up to the command session; the GO reply.
    std::string StartCommandSession() {
        Ask("SET PROTOCOL SRCP 0.8.4");
        Ask("SET CONNECTIONMODE SRCP COMMAND");
        return Ask("GO");
    }
    void Close() { tcp_.Close(); }

  private:
    TcpClient tcp_;
    bool connected_ = false;
    std::string greeting_;
    std::string pending_;
};
