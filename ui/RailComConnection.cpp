#include "ui/RailComConnection.h"

#include "interfaces/RailComReader.h"
#include "model/SerialPorts.h"

namespace {

class RailComReaderLink : public RailComLink {
  public:
    explicit RailComReaderLink(const SerialPortMap& ports)
        : reader_([&ports](int port) { return ports.DevicePath(port); }, RailComStoreTargets()) {}
    ~RailComReaderLink() override { ClosePort(); }

    int OpenPort(int port) override {
        const int error = reader_.OpenPort(port);
        if (error == 0 && reader_.IsOpen()) RailComReader = &reader_;
        return error;
    }
    int ClosePort() override {
        TRAILCOM* self = &reader_;
        RailComReader.compare_exchange_strong(self, nullptr);
        return reader_.ClosePort();
    }

  private:
    TRAILCOM reader_;
};

}  // namespace

RailComFactory RailComReaderFactory(const SerialPortMap& ports) {
    return [&ports] { return std::unique_ptr<RailComLink>(new RailComReaderLink(ports)); };
}
