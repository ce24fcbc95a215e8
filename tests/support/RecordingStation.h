/*
 * Replaces a command station by a list of calls and preset results. The station holds only a
 * reference to its StationRecord, so the record must outlive it and can still be read after the
 * station is gone. The name, family and own-window queries leave no line; the other calls do.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/StationLink.h"

// What one station was told, in order, and how it answers.
struct StationRecord {
    std::vector<std::string> calls;
    int connectError = 0;
    int goError = 0;
    bool hasOwnWindow = false;
    // May stay empty; RequestStop then skips it, since calling an empty std::function throws.
    std::function<void()> onStop;
};

// A command station for the main window's tests: records every call in its StationRecord.
class RecordingStation : public StationLink {
  public:
    RecordingStation(int slot, StationRecord& record) : slot_(slot), record_(record) {}

    // Slots count from 0 and names from 1, so slot 0 is "Zentrale 1".
    std::string DisplayName() const override { return "Zentrale " + std::to_string(slot_ + 1); }
    int Family() const override { return 1; }
    int Connect() override { return Record("Connect", record_.connectError); }
    void StartUpBus() override { Record("StartUpBus"); }
    int Initialise() override { return Record("Initialise"); }
    int RequestGo() override { return Record("Go", record_.goError); }
    // The hook runs before "Stop" is recorded, so it sees the list as it was before this stop, and
    // anything it adds comes ahead of that line.
    void RequestStop() override {
        if (record_.onStop) record_.onStop();
        Record("Stop");
    }
    void PauseAfterStop() override { Record("PauseAfterStop"); }
    void RequestEmergencyStop() override { Record("EmergencyStop"); }
    // Numbers are not padded: 12, 5 and 2 give "Clock 12:5 2".
    void SendClock(int hours, int minutes, int rate) override {
        Record("Clock " + std::to_string(hours) + ":" + std::to_string(minutes) + " " +
               std::to_string(rate));
    }
    void SetFeedbackQueryOnce(bool query) override {
        Record(query ? "FeedbackQuery 1" : "FeedbackQuery 0");
    }
    bool HasOwnWindow() const override { return record_.hasOwnWindow; }
    void ShowOwnWindow() override { Record("ShowOwnWindow"); }
    void Disconnect() override { Record("Disconnect"); }

  private:
    int Record(const std::string& call, int result = 0) {
        record_.calls.push_back(call);
        return result;
    }

    int slot_;
    StationRecord& record_;
};
