#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "model/Baan.h"
#include "model/TurnoutInterfaces.h"
#include "platform/SocketAddress.h"
#include "platform/TcpClient.h"

// The client's side of the protocol: the connection to a server, a reader thread that parses
// what the server sends, one sender per command and the queries of the start-up fetch.
//
// Requests run one at a time on their callers' threads; the server answers them in order, so
// the answers are matched to the requests in order and the answer of a request that timed out
// is dropped when it comes. The events run the handlers on the reader thread, which only
// touches the stores through their locks and posts to the GUI thread.
class TNetworkClient : public TurnoutNetworkClient, public LayoutServerQueries {
  public:
    // Results besides the server's codes.
    static constexpr int NotConnected = -2;
    static constexpr int RefusedText = -3;
    static constexpr int TimedOut = 258;

    TNetworkClient() = default;
    ~TNetworkClient() override;

    TNetworkClient(const TNetworkClient&) = delete;
    TNetworkClient& operator=(const TNetworkClient&) = delete;

    // Where discovery looks for a server, and how long it waits for the answer.
    void SetDiscoveryTarget(SocketAddress target, int waitMs);

    // An empty address is found by discovery first. 0, or -2 (no server, no connection).
    int Connect(std::string address, uint16_t port);
    int Disconnect();
    // 0 and the address of the first server that gave the exact answer; -2 when none did.
    int DiscoverServer(std::string& address);
    bool Connected() const { return connected_.load(); }

    // The senders: the server's code (0 done), 258 without an answer within 1000 ms, -2 when
    // not connected, -3 for a text that could carry a command of its own.
    int SendStopRequest();
    int SendGoRequest();
    int SendLocoDirection(int loco, int direction);
    int SendLocoSpeed(int loco, int step, bool noRamp);
    int SendLocoFunctions(int loco, uint32_t mask);
    // The slip bits of the facade's next position are this instance's own: lock travels as 0.
    int SendSwitchPosition(int n, int position, bool force, int slipBits);
    int SendSwitchBlock(int n, bool on);
    int SendSwitchFlag(int n, const char* flag);
    int SendCrossingCommand(int n, int command);
    int SendRouteRequest(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                         int releaseMode, bool departOnClear, int mode);
    int SendRouteRelease(int goal, bool goalIsKey, bool shunting);
    int SendTrackTrain(int block, const std::string& text);
    int SendTrackTaken(int block, bool occupied);
    int SendTrackBlock(int block, bool locked);
    int SendTrackDirection(int block, int direction);
    int SendTrackTrainNumber(int block, int number);
    int SendTrackFlag(int block, const char* flag);
    int SendSensorState(int sensor, bool on);
    int SendTrainData(int train);

    // The queries: 0 with the outputs filled; otherwise they are left as they are.
    int QueryState(int& state);
    int QuerySwitch(int n, int& position, int& routeStatus, int& routeLockCount,
                    int& individualLock, int& faultBits) override;
    int QueryTrack(int block, int& routeStatus, int& occupied, int& trainNumber,
                   int& direction) override;
    // The answer is the server's clock event.
    int QueryTime();
    int QueryAllTrains();

    // One frame from the server. The reader thread (public for tests).
    void ServerMsg(std::string_view frame);

  protected:
    // The events; each returns the code the client answers with. The reader thread.
    virtual int HandleLocoEvent(int loco, int speed, int direction, uint32_t functions) = 0;
    virtual int HandleStateEvent(int state) = 0;
    virtual int HandleSwitchEvent(int n, int position, int routeStatus, int routeLocked,
                                  int locked, int occupied, int faultBits) = 0;
    virtual int HandleSwitchTextEvent(int n, const std::string& text) = 0;
    virtual int HandleTrackEvent(int block, int routeStatus, int occupied, int trainNumber,
                                 int direction, int locked) = 0;
    virtual int HandleRouteEvent(int route, int signalled) = 0;
    virtual int HandleClockEvent(int minutesOfDay) = 0;
    virtual int HandleTrainEvent(int train, const std::string& text) = 0;
    // The server closed the connection or it failed. The reader thread.
    virtual void OnConnectionLost() {}

  private:
    // Sends and waits for the answer: its code, and a REPLY's text from the object name on.
    int Request(const std::string& message, std::string* reply);
    bool Write(const std::string& message);
    void ReadLoop();
    void Answered(bool isReply, int code, std::string text);
    void LoseConnection();

    TcpClient socket_;
    std::thread reader_;
    std::atomic<bool> connected_{false};
    SocketAddress discoveryTarget_{"255.255.255.255", 10082};
    int discoveryWaitMs_ = 1000;

    std::mutex requestMutex_;  // one request at a time
    std::mutex writeMutex_;
    std::mutex answerMutex_;
    std::condition_variable answered_;
    std::deque<uint64_t> expected_;  // the requests that wait for an answer, oldest first
    uint64_t nextRequest_ = 1;
    uint64_t answeredRequest_ = 0;
    int answerCode_ = 0;
    std::string answerText_;
};
