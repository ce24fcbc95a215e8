/*
 * Manages the RailCom reader and publishes it through the shared RailComReader pointer, which a
 * link sets after opening and clears before closing. Programming and the version query load that
 * pointer; without an open reader, programming uses a temporary one that is not published.
 */
#include "ui/RailComConnection.h"

#include <cstring>

#include "interfaces/RailComReader.h"
#include "model/MessageBoxes.h"
#include "model/Opties.h"
#include "model/SerialPorts.h"

namespace {

class RailComReaderLink : public RailComLink {
  public:
    explicit RailComReaderLink(const SerialPortMap& ports)
        : reader_([&ports](int port) { return ports.DevicePath(port); }, RailComStoreTargets()) {}
    // Closing here keeps the shared pointer from outliving the reader.
    ~RailComReaderLink() override { ClosePort(); }

    int OpenPort(int port) override {
        const int error = reader_.OpenPort(port);
        // An error of 0 is not enough: the reader must also report itself open before others can
        // see it.
        if (error == 0 && reader_.IsOpen()) RailComReader = &reader_;
        return error;
    }
    int ClosePort() override {
        TRAILCOM* self = &reader_;
        // Clears the pointer only if it still names this reader, so closing one link leaves
        // another link's reader published.
        RailComReader.compare_exchange_strong(self, nullptr);
        return reader_.ClosePort();
    }

  private:
    TRAILCOM reader_;
};

}  // namespace

RailComFactory RailComReaderFactory(const SerialPortMap& ports) {
    // The map is captured by reference and must outlive the factory and its links.
    return [&ports] { return std::unique_ptr<RailComLink>(new RailComReaderLink(ports)); };
}

void ShowRailComPortError(int port, int error) {
    ShowErrorFmt("Keine Verbindung mit dem RailCom-Melder an COM %d.\n(Fehler %ld: %s )", port,
                 static_cast<long>(error), std::strerror(error));
}

void ProgramRailComDetector(const SerialPortMap& ports, int detector) {
    if (TRAILCOM* running = RailComReader.load(); running != nullptr && running->IsOpen()) {
        running->Programmeer(detector);
        return;
    }
    TRAILCOM reader([&ports](int port) { return ports.DevicePath(port); }, RailComStoreTargets());
    const int port = Options.RailComPort;
    if (const int error = reader.OpenPort(port); error != 0) {
        ShowRailComPortError(port, error);
        return;
    }
    reader.Programmeer(detector);
    reader.ClosePort();
}

std::optional<TAboutBox::RailComVersion> RunningRailComVersion() {
    TRAILCOM* running = RailComReader.load();
    if (running == nullptr || !running->IsOpen()) return std::nullopt;
    TAboutBox::RailComVersion version;
    // A failed query returns nothing, so partly filled versions are not passed on.
    if (running->Versie(version.software, version.hardware, version.serialNumber) != 0)
        return std::nullopt;
    return version;
}
