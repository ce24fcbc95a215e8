/*
 * Runs the server end of the layout protocol over TCP, with a small UDP responder for clients that
 * search for a server. The accept thread turns each admitted client into a connection with a
 * reader and a writer thread. The reader cuts the byte stream into frames, has them processed and
 * queues the answers; the broadcasters put events into the same queues, and the writer alone
 * writes to the socket. Either thread ending brings down the other, and the accept thread later
 * joins both and drops the connection. Start has to succeed before broadcasts go out, and Stop
 * unwinds the threads in a fixed order.
 */
#include "network/NetworkServer.h"

#include <condition_variable>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Log.h"
#include "model/Wissel.h"
#include "network/NetworkTextProtocol.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"
#include "platform/FrameReassembler.h"
#include "platform/SendQueue.h"

namespace {
// Also the writer's wait on its queue. Running out is no error in either place: the loops just
// wait again.
constexpr int ReadTimeoutMs = 1000;
constexpr int WriteTimeoutMs = 5000;
constexpr std::size_t ReadSize = 2048;
}  // namespace

// One client. Its two threads hold plain references to it, so it may be released only after Join;
// ReapEnded and Stop both keep to that.
struct NetworkServer::Connection {
    Connection(std::unique_ptr<TcpConnection> tcp, std::size_t queueLimit)
        : tcp(std::move(tcp)), queue(queueLimit) {}

    std::unique_ptr<TcpConnection> tcp;
    SendQueue queue;
    std::thread reader;
    std::thread writer;
    // Each flag is set as its thread's last step. The reader's flag alone already takes the
    // connection out of broadcasts and name lists; reaping needs both.
    std::atomic<bool> readerEnded{false};
    std::atomic<bool> writerEnded{false};

    // Called by either connection thread and by Stop. Closing the queue ends the writer and
    // cancelling the socket ends the reader. It does not join, because a thread cannot join
    // itself.
    void End() {
        queue.Close();
        tcp->Cancel();
    }
    void Join() {
        if (reader.joinable()) reader.join();
        if (writer.joinable()) writer.join();
    }
};

// Shared with the steps handed to the GUI thread, which may run after the server is gone.
struct NetworkServer::GuiSync {
    // Guards stopping and the result fields of each pending RunOnGuiThread call.
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
};

NetworkServer::NetworkServer(NetworkServerHost* host)
    : host_(host), gui_(std::make_shared<GuiSync>()) {}

int NetworkServer::Start(const NetworkServerSettings& settings) {
    Stop();
    settings_ = settings;
    if (const int error = listener_.Open(settings.listener); error != 0) return error;
    if (settings.discovery) {
        // A responder on a loopback listener answers only this computer; one on a LAN address
        // has to hear broadcasts, which reach only a socket bound to every interface, and
        // answers only the senders its allow-list admits.
        UdpSettings udp;
        const std::string& host = settings.listener.bind.host;
        udp.local = {host.rfind("127.", 0) == 0 ? host : "", settings.discoveryPort};
        if (const int error = discovery_.Open(udp); error != 0) {
            // Stop would not close the listener here, since active_ is still false and makes it
            // return early.
            listener_.Close();
            return error;
        }
    }
    {
        std::lock_guard lock(gui_->mutex);
        // The GuiSync outlives a Stop, so after a restart the old flag would make each
        // RunOnGuiThread call give up at once.
        gui_->stopping = false;
    }
    active_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    if (settings.discovery) discoveryThread_ = std::thread([this] { DiscoveryLoop(); });
    const SocketAddress bound = listener_.LocalAddress();
    Logger.LogPrint(LOG_NETW, "Netzwerkserver an %s:%u", bound.host.c_str(),
                    static_cast<unsigned>(bound.port));
    return 0;
}

void NetworkServer::Stop() {
    // The exchange lets one caller through, so a repeated Stop, or one before the first Start,
    // does nothing.
    if (!active_.exchange(false)) return;
    {
        // Readers that wait for the GUI thread give up now.
        std::lock_guard lock(gui_->mutex);
        gui_->stopping = true;
    }
    gui_->changed.notify_all();
    listener_.Cancel();
    discovery_.Cancel();
    // Joined before the list is emptied: afterwards no new connection can be added that nobody
    // would end.
    if (acceptThread_.joinable()) acceptThread_.join();
    if (discoveryThread_.joinable()) discoveryThread_.join();
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(connectionsMutex_);
        // Taken out under the lock but joined without it; a reader that wants this mutex for a
        // broadcast could otherwise never finish.
        connections.swap(connections_);
    }
    // All are told to end before the first join, so they wind down side by side instead of one
    // after another.
    for (const auto& connection : connections) connection->End();
    for (const auto& connection : connections) connection->Join();
    listener_.Close();
    discovery_.Close();
}

std::vector<std::string> NetworkServer::ConnectionNames() const {
    std::vector<std::string> names;
    std::lock_guard lock(connectionsMutex_);
    for (const auto& connection : connections_) {
        if (connection->readerEnded) continue;
        const SocketAddress& peer = connection->tcp->Peer();
        names.push_back(peer.host + ":" + std::to_string(peer.port));
    }
    return names;
}

// Runs on the accept thread. Joining happens after the lock is released, and is short because both
// threads have already set their flags.
void NetworkServer::ReapEnded() {
    std::vector<std::shared_ptr<Connection>> ended;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->readerEnded && (*it)->writerEnded) {
                ended.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& connection : ended) connection->Join();
}

void NetworkServer::AcceptLoop() {
    for (;;) {
        ReapEnded();
        // A short wait, so that ended connections give their place back soon.
        Accepted accepted = listener_.Accept(200);
        if (accepted.status == IoStatus::Cancelled || accepted.status == IoStatus::Failed) break;
        if (accepted.status != IoStatus::Done) continue;
        // Done without a connection means the listener turned the peer away; the loop goes on for
        // the next one.
        if (!accepted.connection) {
            Logger.LogPrint(LOG_NETW | LOG_ALWAYS, "Netzwerkserver: %s:%u abgewiesen (%s)",
                            accepted.refusedPeer.host.c_str(),
                            static_cast<unsigned>(accepted.refusedPeer.port),
                            accepted.overLimit ? "zu viele Verbindungen" : "nicht zugelassen");
            continue;
        }
        auto connection =
            std::make_shared<Connection>(std::move(accepted.connection), settings_.sendQueueLimit);
        Connection& c = *connection;
        Logger.LogPrint(LOG_NETW, "Netzwerkserver: Verbindung von %s", c.tcp->Peer().host.c_str());
        {
            std::lock_guard lock(connectionsMutex_);
            // Listed before its threads exist, so events queue up from here on. The thread members
            // can still be assigned safely: ReapEnded runs on this same thread, and Stop joins it
            // before touching the list.
            connections_.push_back(connection);
        }
        c.writer = std::thread([&c] {
            for (;;) {
                const std::string text = c.queue.TakeAll(ReadTimeoutMs);
                if (text.empty()) {
                    // An empty text means either a timeout or a closed queue; only the latter ends
                    // the writer.
                    if (c.queue.Closed()) break;
                    continue;
                }
                const IoResult written = c.tcp->Write(reinterpret_cast<const uint8_t*>(text.data()),
                                                      text.size(), WriteTimeoutMs);
                if (written.status != IoStatus::Done) break;
            }
            if (c.queue.Overflowed()) {
                Logger.LogPrint(LOG_NETW | LOG_ALWAYS,
                                "Netzwerkserver: %s liest nicht, Verbindung getrennt",
                                c.tcp->Peer().host.c_str());
            }
            c.End();
            c.writerEnded = true;
        });
        c.reader = std::thread([this, &c] {
            ReadLoop(c);
            c.End();
            c.readerEnded = true;
        });
    }
}

void NetworkServer::ReadLoop(Connection& connection) {
    // Lives as long as the connection, so a frame split over two reads, such as "<AB" and then
    // "C>", is put together.
    FrameReassembler frames('<', '>', NetworkText::MaxFrame);
    uint8_t buffer[ReadSize];
    std::size_t droppedBefore = 0;
    for (;;) {
        const IoResult got = connection.tcp->Read(buffer, sizeof buffer, ReadTimeoutMs);
        if (got.status == IoStatus::TimedOut) continue;
        if (got.status != IoStatus::Done) return;
        for (const std::string& frame :
             frames.Feed(reinterpret_cast<const char*>(buffer), got.count)) {
            std::string answer = ProcessRequest(frame);
            // Frames are handled one by one and answered in that order, which the client needs to
            // match answers to requests. A refused push ends the connection.
            if (!answer.empty() && !connection.queue.Push(std::move(answer))) return;
        }
        if (frames.Dropped() != droppedBefore) {
            // Dropped() is this connection's running total, so only the growth is added: 3 before
            // and 5 now adds 2 to the server's count, while the log shows 5.
            droppedFrames_ += frames.Dropped() - droppedBefore;
            droppedBefore = frames.Dropped();
            Logger.LogPrint(LOG_NETW, "Netzwerkserver: %zu Meldungen verworfen", droppedBefore);
        }
    }
}

void NetworkServer::DiscoveryLoop() {
    uint8_t buffer[20];
    for (;;) {
        SocketAddress sender;
        const IoResult got = discovery_.Receive(buffer, sizeof buffer, -1, sender);
        if (got.status == IoStatus::Cancelled || got.status == IoStatus::Failed) return;
        if (got.status != IoStatus::Done) continue;
        const std::string_view datagram(reinterpret_cast<const char*>(buffer), got.count);
        if (datagram != NetworkText::DiscoveryRequest) continue;
        // The TCP listener's allow-list applies here too; a refused sender gets no answer at all.
        if (!AllowListAdmits(settings_.listener.allowList, sender.host)) {
            Logger.LogPrint(LOG_NETW, "Netzwerkserver: Suche von %s abgewiesen", sender.host.c_str());
            continue;
        }
        const std::string_view answer = NetworkText::DiscoveryAnswer;
        discovery_.SendTo(sender, reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    }
}

// Posts the step and blocks until it has run, the wait expires or the server stops. Calling it on
// the GUI thread would block the very thread that has to run the step. Without a host it reports
// the timeout code at once.
int NetworkServer::RunOnGuiThread(const std::function<int()>& step) {
    if (host_ == nullptr) return NetworkText::GuiTimeout;
    struct Call {
        bool done = false;
        int result = 0;
    };
    // Shared with the posted step, which may still run after the caller has timed out and left. A
    // timeout does not withdraw the step, so what it refers to must live long enough.
    auto call = std::make_shared<Call>();
    std::shared_ptr<GuiSync> gui = gui_;
    host_->PostToGuiThread([gui, call, step] {
        {
            std::lock_guard lock(gui->mutex);
            if (gui->stopping) return;
        }
        // Runs without the mutex, so that a waiting caller can time out and Stop can set its flag
        // meanwhile.
        const int result = step();
        {
            std::lock_guard lock(gui->mutex);
            call->result = result;
            call->done = true;
        }
        // All waiting callers share one condition variable; waking a single one might pick the
        // wrong call.
        gui->changed.notify_all();
    });
    std::unique_lock lock(gui->mutex);
    gui->changed.wait_for(lock, std::chrono::milliseconds(settings_.guiWaitMs),
                          [&] { return call->done || gui->stopping; });
    // A finished result wins even when the server is stopping.
    return call->done ? call->result : static_cast<int>(NetworkText::GuiTimeout);
}

void NetworkServer::SendToAllClients(const std::string& text) {
    Logger.LogPrint(LOG_NETW, "WinSock SendToAllClients: %s", text.c_str());
    std::lock_guard lock(connectionsMutex_);
    for (const auto& connection : connections_) {
        if (connection->readerEnded) continue;
        // Only cancels the socket; the connection's own threads then end and the accept thread
        // removes it, so the list stays unchanged during this loop.
        if (!connection->queue.Push(text)) connection->tcp->Cancel();
    }
}

void NetworkServer::BroadcastState(int state) {
    if (Active()) SendToAllClients(NetworkText::EventState(state));
}

void NetworkServer::BroadcastLoco(int loco, int speed, uint32_t functions, int direction) {
    // The event text takes direction before functions, the reverse of this method's parameters.
    // BroadcastTrack reorders its values too.
    if (Active()) SendToAllClients(NetworkText::EventLoco(loco, speed, direction, functions));
}

void NetworkServer::BroadcastSwitch(int n, int position, int routeStatus, int routeLocked,
                                    int locked, int occupied, int faultBits) {
    // Checks the protocol's number range; AnnounceTurnout checks the model's own count first.
    if (!Active() || n < 0 || n >= NetworkText::TurnoutRange) return;
    SendToAllClients(NetworkText::EventSwitch(n, position, routeStatus, routeLocked, locked,
                                              occupied, faultBits));
}

void NetworkServer::BroadcastSwitchText(int n, std::string_view token) {
    if (!Active() || n < 0 || n >= NetworkText::TurnoutRange) return;
    SendToAllClients(NetworkText::EventSwitchText(n, token));
}

void NetworkServer::BroadcastTrack(int block, int routeStatus, int locked, int direction,
                                   int trainNumber, int occupied) {
    if (!Active() || block < 0 || block >= NetworkText::BlockRange) return;
    SendToAllClients(
        NetworkText::EventTrack(block, routeStatus, occupied, trainNumber, direction, locked));
}

void NetworkServer::BroadcastClock(int minutesOfDay) {
    if (Active()) SendToAllClients(NetworkText::EventClock(minutesOfDay));
}

void NetworkServer::BroadcastTrain(int train) {
    if (!Active() || train < 0 || train >= NetworkText::TrainRange || Trains == nullptr) return;
    SendToAllClients(NetworkText::EventTrain(train, Trains->FormatTrainText(train)));
}

void NetworkServer::AnnounceLoco(int loco) {
    if (!Active() || loco < 0 || loco >= LocoCount) return;
    const int speed = Locos->GetLocoSpeed(loco);
    // The low seven bits are the speed and bit 7 the direction: 165 (0xA5) is sent as speed 37,
    // direction 1.
    BroadcastLoco(loco, speed & 0x7F, Locos->GetLocoFunctionMask(loco), (speed >> 7) & 1);
}

void NetworkServer::AnnounceTurnout(int n) {
    if (!Active() || n < 0 || n >= TurnoutCount) return;
    BroadcastSwitch(n, Turnouts->GetPosition(n) & 0xFF, Turnouts->GetRouteStatus(n),
                    Turnouts->IsRouteLocked(n) ? 1 : 0, Turnouts->IsLocked(n) ? 1 : 0,
                    Turnouts->IsOccupied(n) ? 1 : 0, Turnouts->GetFaultFlags(n));
    // These two states travel as separate text events after the switch event. Each has a token for
    // off as well as on, so clients also learn of a cleared state.
    BroadcastSwitchText(n, Turnouts->HasOperatorRequest(n) ? "[BAF]" : "[NBAF]");
    BroadcastSwitchText(n, Turnouts->IsAutoSignalOn(n) ? "[SSB]" : "[NSSB]");
}

void NetworkServer::AnnounceBlock(int block) {
    if (!Active() || block < 0 || block >= BlockCount) return;
    BroadcastTrack(block, Blocks->GetRouteStatus(block), Blocks->IsTrackLocked(block) ? 1 : 0,
                   Blocks->GetDirection(block), Blocks->GetTrainNumber(block),
                   Blocks->IsOccupied(block, false) ? 1 : 0);
}
