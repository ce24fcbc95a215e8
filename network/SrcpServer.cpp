/*
 * Runs SRCP sessions over TCP and carries their commands to the main window and the loco list. The
 * accept thread puts each admitted peer into connections_ and gives it a thread, where Serve
 * passes the bytes read through a line reader to an Srcp::Session and sends the replies back. The
 * session calls this server as its Devices: queries are answered on the session's own thread,
 * while changes go through RunOnGuiThread, which blocks the session until the step has run, the
 * wait is over or Stop begins.
 */
#include "network/SrcpServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>

#include "model/Log.h"
#include "operation/Lok.h"

namespace {
constexpr int AcceptWaitMs = 200;
constexpr int ReadTimeoutMs = 1000;
constexpr int WriteTimeoutMs = 5000;
constexpr std::size_t ReadSize = 2048;

// The peer's name as the resolver knows it; the address itself when it has none.
std::string HostName(const std::string& address) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return address;
    char name[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, name, sizeof name,
                    nullptr, 0, NI_NAMEREQD) != 0)
        return address;
    return name;
}

// True only when the write ended as Done; Serve ends the session on anything else, a timeout
// included.
bool Send(TcpConnection& tcp, std::string_view text) {
    return tcp.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), WriteTimeoutMs)
               .status == IoStatus::Done;
}
}  // namespace

struct SrcpServer::Connection {
    explicit Connection(std::unique_ptr<TcpConnection> tcp) : tcp(std::move(tcp)) {}

    std::unique_ptr<TcpConnection> tcp;
    std::string name;  // written once before the thread starts
    // Set by the accept thread after the connection is already in the list; joined by ReapEnded or
    // Stop, whichever takes the connection out.
    std::thread thread;
    std::atomic<bool> ended{false};
};

// Shared with the steps handed to the GUI thread, which may run after the server stopped.
struct SrcpServer::GuiSync {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
};

SrcpServer::SrcpServer(SrcpServerHost* host) : host_(host), gui_(std::make_shared<GuiSync>()) {}

int SrcpServer::Start(const SrcpServerSettings& settings) {
    Stop();
    settings_ = settings;
    if (const int error = listener_.Open(settings.listener); error != 0) {
        Logger.LogPrint(LOG_NETW | LOG_ALWAYS, "SRCP-Server: Port %u nicht offen (%d)",
                        static_cast<unsigned>(settings.listener.bind.port), error);
        return error;
    }
    {
        // Cleared before the accept thread exists; otherwise the first steps would be dropped as
        // if the server were still stopping.
        std::lock_guard lock(gui_->mutex);
        gui_->stopping = false;
    }
    nextSessionId_ = 1;
    active_ = true;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    const SocketAddress bound = listener_.LocalAddress();
    Logger.LogPrint(LOG_NETW, "SRCP-Server an %s:%u", bound.host.c_str(),
                    static_cast<unsigned>(bound.port));
    return 0;
}

void SrcpServer::Stop() {
    if (!active_.exchange(false)) return;
    {
        // Sessions that wait for the GUI thread give up now.
        std::lock_guard lock(gui_->mutex);
        gui_->stopping = true;
    }
    gui_->changed.notify_all();
    listener_.Cancel();
    // The accept thread must be gone before the list is taken: it alone adds connections and sets
    // their thread members, so afterwards the list is final and every entry can be joined.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(connectionsMutex_);
        connections.swap(connections_);
    }
    // All are cancelled before the first join, so the sessions wind down side by side instead of
    // one after the other.
    for (const auto& connection : connections) connection->tcp->Cancel();
    for (const auto& connection : connections) connection->thread.join();
    listener_.Close();
}

std::vector<std::string> SrcpServer::SessionNames() const {
    std::vector<std::string> names;
    std::lock_guard lock(connectionsMutex_);
    for (const auto& connection : connections_) {
        if (!connection->ended) names.push_back(connection->name);
    }
    return names;
}

void SrcpServer::ReapEnded() {
    std::vector<std::shared_ptr<Connection>> ended;
    {
        std::lock_guard lock(connectionsMutex_);
        // Entries are taken out under the lock but joined after it, so SessionNames is not held up
        // by a join. The pointer in ended keeps the Connection alive until its thread has
        // finished.
        std::erase_if(connections_, [&](const std::shared_ptr<Connection>& connection) {
            if (!connection->ended) return false;
            ended.push_back(connection);
            return true;
        });
    }
    for (const auto& connection : ended) connection->thread.join();
}

void SrcpServer::AcceptLoop() {
    for (;;) {
        ReapEnded();
        // A short wait, so that ended sessions give their place back soon.
        Accepted accepted = listener_.Accept(AcceptWaitMs);
        if (accepted.status == IoStatus::Cancelled || accepted.status == IoStatus::Failed) break;
        if (accepted.status != IoStatus::Done) continue;
        if (!accepted.connection) {
            Logger.LogPrint(LOG_NETW | LOG_ALWAYS, "SRCP-Server: %s:%u abgewiesen (%s)",
                            accepted.refusedPeer.host.c_str(),
                            static_cast<unsigned>(accepted.refusedPeer.port),
                            accepted.overLimit ? "zu viele Verbindungen" : "nicht zugelassen");
            continue;
        }
        auto connection = std::make_shared<Connection>(std::move(accepted.connection));
        const std::string& address = connection->tcp->Peer().host;
        connection->name = address + " " + HostName(address);
        Logger.LogPrint(LOG_NETW, "SRCP-Server: Verbindung von %s", connection->name.c_str());
        // The thread uses a plain reference: the list's shared_ptr keeps the object alive, and
        // ReapEnded and Stop both join the thread before letting go of theirs.
        Connection& c = *connection;
        {
            std::lock_guard lock(connectionsMutex_);
            connections_.push_back(connection);
        }
        c.thread = std::thread([this, &c] {
            Serve(c);
            c.tcp->Cancel();
            c.ended = true;
        });
    }
}

void SrcpServer::Serve(Connection& connection) {
    TcpConnection& tcp = *connection.tcp;
    if (!Send(tcp, Srcp::Greeting)) return;
    Srcp::Session session(*this, settings_.wallClockMs, [this] { return nextSessionId_++; });
    Srcp::LineReader lines;
    char buffer[ReadSize];
    for (;;) {
        const IoResult got = tcp.Read(reinterpret_cast<uint8_t*>(buffer), sizeof buffer,
                                      ReadTimeoutMs);
        if (got.status == IoStatus::TimedOut) continue;
        if (got.status != IoStatus::Done) return;
        // One read can complete no line, one or several; they are answered in order, and after a
        // closing reply the rest of the batch is dropped.
        for (const Srcp::LineReader::Line& line : lines.Feed(buffer, got.count)) {
            if (line.overlong) {
                Logger.LogPrint(LOG_NETW, "SRCP-Server: %s: Zeile zu lang",
                                connection.name.c_str());
            }
            const Srcp::Session::Reply reply = session.Handle(line);
            if (!Send(tcp, reply.text) || reply.close) return;
        }
    }
}

Srcp::Outcome SrcpServer::RunOnGuiThread(std::function<bool()> step) {
    if (host_ == nullptr) return Srcp::Outcome::Failed;
    struct Call {
        bool done = false;
        bool succeeded = false;
    };
    // Shared with the step, because the session may time out and leave before the GUI thread gets
    // to it.
    auto call = std::make_shared<Call>();
    std::shared_ptr<GuiSync> gui = gui_;
    host_->PostToGuiThread([gui, call, step = std::move(step)] {
        {
            std::lock_guard lock(gui->mutex);
            // A step that arrives while stopping is set ends here, before it can use the server or
            // the host.
            if (gui->stopping) return;
        }
        const bool succeeded = step();
        {
            std::lock_guard lock(gui->mutex);
            call->succeeded = succeeded;
            call->done = true;
        }
        gui->changed.notify_all();
    });
    std::unique_lock lock(gui->mutex);
    gui->changed.wait_for(lock, std::chrono::milliseconds(settings_.guiWaitMs),
                          [&] { return call->done || gui->stopping; });
    // Stopping without a result is reported as a timeout too; a step that did finish keeps its
    // result.
    if (!call->done) return Srcp::Outcome::TimedOut;
    return call->succeeded ? Srcp::Outcome::Done : Srcp::Outcome::Failed;
}

bool SrcpServer::PowerIsOn() const {
    return host_ != nullptr && host_->GetOperatingMode() == OperatingMode::GO;
}

Srcp::Outcome SrcpServer::SwitchPower(bool on) {
    return RunOnGuiThread([this, on] { return host_->SwitchPower(on); });
}

Srcp::Outcome SrcpServer::ConnectStations() {
    return RunOnGuiThread([this] { return host_->ConnectStations() == 0; });
}

// Only the loco list is searched: an SRCP address no loco has must not raise the question
// whether to add a new loco.
int SrcpServer::FindLoco(int address) const {
    // The result is the position in the list, which the other loco calls take, not the address. If
    // two records in use share an address, the first wins.
    if (Locos == nullptr) return -1;
    for (int loco = 0; loco < Locos->GetUsedCount(); ++loco) {
        const LocoRecord* record = Locos->GetRecord(loco);
        if (record != nullptr && record->InUse() && record->Address == address) return loco;
    }
    return -1;
}

int SrcpServer::HighestStep(int loco) const { return Locos->MaxSpeedStep(loco); }

Srcp::LocoState SrcpServer::ReadLoco(int loco) const {
    // One read of the speed byte gives both parts, so direction and step belong together: 0x8A is
    // direction 1 and step 10.
    const int speed = Locos->GetLocoSpeed(loco);
    return {(speed & SpeedDirectionBit) != 0 ? 1 : 0, speed & SpeedStepBits,
            Locos->GetSpeedSteps(loco), Locos->GetLocoFunctionMask(loco)};
}

Srcp::Outcome SrcpServer::DriveLoco(const Srcp::LocoDrive& drive) {
    return RunOnGuiThread([this, drive] {
        const int loco = drive.loco;
        // A direction change stops the loco, so the same direction again is not one; the
        // emergency stop keeps the direction.
        const int direction = (Locos->GetLocoTargetSpeed(loco) & SpeedDirectionBit) != 0 ? 1 : 0;
        // Direction goes first: since changing it stops the loco, a speed set before it would be
        // lost.
        if (drive.mode != 2 && drive.mode != direction) host_->SetLocoDirection(loco, drive.mode);
        if (drive.step >= 0) host_->SetLocoSpeed(loco, drive.step, drive.mode == 2);
        const uint32_t mask = Locos->GetLocoFunctionMask(loco);
        // Only outputs named in the line and different from now are switched. With mask 5 and the
        // values 1 1, output 0 is already on, output 1 is switched on and output 2 stays
        // untouched. SetLoco's limit of 32 values keeps the shift within the mask.
        for (std::size_t output = 0; output < drive.functions.size(); ++output) {
            const bool on = ((mask >> output) & 1) != 0;
            if (on != drive.functions[output])
                host_->SetLocoFunction(loco, static_cast<int>(output), drive.functions[output]);
        }
        return true;
    });
}
