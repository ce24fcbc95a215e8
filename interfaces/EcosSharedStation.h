#pragma once

#include <string>

#include "interfaces/StationDriver.h"

class TEcos;

// The driver of every ECoS station after the first: the process has one ECoS connection
// (EcosDriver), which the first station owns, starts up and hears the reports of. A later
// station sends its commands through that connection and reads nothing itself.
//
// Each call looks the connection up again, so a station left behind by its owner answers
// TEcos::ResultNotActive. The owner is destroyed only after every station's thread has ended.
class EcosSharedStation : public StationDriver {
  public:
    // The owner's connection result; the connection is not opened a second time.
    int Open(const StationConnection& connection) override;
    // The start-up with the lists and the feedback bus is the owner's.
    int Init(const FeedbackBusSetup& bus) override;
    int PowerOff() override;
    int PowerOn() override;
    int SendLoco(const LocoCommand& command) override;
    int StopAllLocos() override;
    int SendAccessory(const AccessoryCommand& command) override;
    std::string ErrorText() const override;

  private:
    // 0 while the shared connection stands, else ResultNotActive.
    static int ConnectionResult();
    // The call's result on the shared connection, ResultNotActive without one.
    template <typename Call>
    static int Forward(Call call);
};
