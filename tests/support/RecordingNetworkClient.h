/*
 * Turns requests to the facade's network side into text that a test can compare. Each Send method
 * builds a line from a keyword and its arguments, and Log appends it to the public list and
 * supplies the common result. There is no lock, so sending and reading must not happen on
 * different threads at the same time.
 */
#pragma once

// A network client of the command facade that records each request as one line of text and
// answers 7.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/CommandFacade.h"

class RecordingNetworkClient : public FacadeNetworkClient {
  public:
    // std::to_string has no bool overload and prints the flag as a number, so loco 3 at step 10
    // with noRamp set gives "LocoSpeed 3 10 1".
    int SendLocoSpeed(int loco, int step, bool noRamp) override {
        return Log("LocoSpeed " + std::to_string(loco) + " " + std::to_string(step) + " " +
                   std::to_string(noRamp));
    }
    // The mask is written in decimal: functions 0x10 for loco 3 give "LocoFunctions 3 16".
    int SendLocoFunctions(int loco, uint32_t mask) override {
        return Log("LocoFunctions " + std::to_string(loco) + " " + std::to_string(mask));
    }
    int SendLocoDirection(int loco, int direction) override {
        return Log("LocoDirection " + std::to_string(loco) + " " + std::to_string(direction));
    }
    // The unnamed arguments are left out of the line, so a test cannot tell from it how they were
    // set.
    int SendSwitchPosition(int n, int position, bool, int) override {
        return Log("SwitchPosition " + std::to_string(n) + " " + std::to_string(position));
    }
    int SendSwitchBlock(int n, bool on) override {
        return Log("SwitchBlock " + std::to_string(n) + " " + std::to_string(on));
    }
    // The flag is appended as a C string, so it must be a valid, terminated pointer and not null.
    int SendSwitchFlag(int n, const char* flag) override {
        return Log("SwitchFlag " + std::to_string(n) + " " + flag);
    }
    int SendCrossingCommand(int n, int operation) override {
        return Log("Crossing " + std::to_string(n) + " " + std::to_string(operation));
    }
    // Only start, goal and release mode are kept: start 5, goal 9 and mode 2 give "Route 5 9 2",
    // whatever the other arguments are.
    int SendRouteRequest(int start, bool, int goal, bool, bool, int releaseMode, bool,
                         int) override {
        return Log("Route " + std::to_string(start) + " " + std::to_string(goal) + " " +
                   std::to_string(releaseMode));
    }
    int SendRouteRelease(int goal, bool, bool) override {
        return Log("RouteRelease " + std::to_string(goal));
    }
    // The text goes in unchanged and may hold spaces itself, so compare the whole line instead of
    // splitting it.
    int SendTrackTrain(int block, const std::string& text) override {
        return Log("TrackTrain " + std::to_string(block) + " " + text);
    }
    int SendTrackTaken(int block, bool occupied) override {
        return Log("TrackTaken " + std::to_string(block) + " " + std::to_string(occupied));
    }
    int SendTrackBlock(int block, bool locked) override {
        return Log("TrackBlock " + std::to_string(block) + " " + std::to_string(locked));
    }
    int SendTrackDirection(int block, int direction) override {
        return Log("TrackDirection " + std::to_string(block) + " " + std::to_string(direction));
    }
    int SendTrackFlag(int block, const char* flag) override {
        return Log("TrackFlag " + std::to_string(block) + " " + flag);
    }
    int SendTrackTrainNumber(int block, int number) override {
        return Log("TrackTrainNumber " + std::to_string(block) + " " + std::to_string(number));
    }
    int SendSensorState(int sensor, bool on) override {
        return Log("SensorState " + std::to_string(sensor) + " " + std::to_string(on));
    }

    std::vector<std::string> sent;

  private:
    int Log(const std::string& line) {
        sent.push_back(line);
        return 7;
    }
};
