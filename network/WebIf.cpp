/*
 * Serves template pages, their pictures and loco pictures over HTTP, one request per connection,
 * and lets a page's query drive locos and turnouts. The poll thread accepts connections, collects
 * each request up to its blank line, builds the whole answer in HandleRequest and sends it in
 * pieces. Commands in a query are posted to the GUI thread while the poll thread waits, and after
 * that the page is read and its tags expanded. The two threads share the chosen loco, an atomic,
 * and a mutex with a condition variable that ends the wait when the commands have run or the
 * server stops.
 */
#include "network/WebIf.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "model/Baan.h"
#include "model/Log.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "platform/Clock.h"

namespace {

// A page is measured against this twice: as a file before it is read, and again after its tags are
// expanded.
constexpr std::size_t PageLimit = 1 << 20;
constexpr std::size_t PictureLimit = 16 << 20;
// Request timeouts are checked between polls, so a silent connection is noticed at most about this
// long after its time is up, unless a command holds the thread.
constexpr int PollIntervalMs = 100;
constexpr std::string_view PictureFolderPath = "lokbild/";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // tolower is undefined for negative values other than EOF, which a plain char above
               // 127 can be, hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// A whole number of digits only; none for anything else.
std::optional<int> ParseNumber(std::string_view text) {
    int value = 0;
    // Nine digits at most keep the value below 1,000,000,000, so it fits an int.
    if (text.empty() || text.size() > 9) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The leading digits as a number; `fallback` when there are none.
int LeadingNumber(std::string_view text, int fallback) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the digits is ignored: "12abc" gives 12. A number too large for an int also gives
    // the fallback.
    return error == std::errc() && end != text.data() ? value : fallback;
}

std::string HttpDate() {
    // HTTP wants English names whatever the locale, so they come from these tables and not from
    // strftime.
    static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[utc.tm_wday],
                  utc.tm_mday, Months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

// Ends after its last header line without the blank line, so that a caller can add headers. Each
// caller must add the closing "\r\n" itself.
std::string CommonHeaders(std::string_view status) {
    return "HTTP/1.1 " + std::string(status) + "\r\nDate: " + HttpDate() +
           "\r\nServer: Quorailix\r\nConnection: close\r\n";
}

std::string Answer(std::string_view contentType, const std::string& body) {
    // The length counts the bytes of the body, not its characters, so UTF-8 text needs no extra
    // care.
    return CommonHeaders("200 OK") + "Content-Type: " + std::string(contentType) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const char* StatusText(int code) {
    switch (code) {
        case 400:
            return "Bad HTTP request";
        case 403:
            return "Forbidden";
        case 404:
            return "File not found";
        // Every other code gets this text, including the 501 sent for other methods and oversized
        // pages.
        default:
            return "Server error";
    }
}

// The error page; `path` names the requested file when there was one.
std::string ErrorPage(int code, std::optional<std::string_view> path = std::nullopt) {
    const std::string number = std::to_string(code);
    // An error page carries no Content-Length; the client finds its end when the sending side is
    // closed.
    std::string page = CommonHeaders(number + " " + StatusText(code)) + "\r\n";
    page += "<html><head><title>Error " + number + "</title></head>\r\n";
    page += "<body><h2>Error " + number + ": " + StatusText(code) + "<br></h2>\r\n";
    // The path comes from the request, so it is escaped before it goes into the page.
    if (path) page += "File: " + HtmlEscape(*path) + "<br>\r\n";
    return page;
}

// %xx decoded once; a "%" without two hex digits stays as it is.
std::string PercentDecode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int value = 0;
        // The end pointer must lie exactly two characters on, so "%4G" stays as it is although "4"
        // alone would parse. "%2F" becomes "/" and the loop skips its two digits.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
                text.data() + i + 3) {
            decoded += static_cast<char>(value);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The value of a header line, without its blanks; none when the request has no such line.
std::optional<std::string_view> HeaderValue(std::string_view request, std::string_view name) {
    // The search starts at the first line break, so the request line is never taken for a header.
    std::size_t line = request.find("\r\n");
    while (line != std::string_view::npos) {
        line += 2;
        const std::size_t end = request.find("\r\n", line);
        const std::string_view text = request.substr(line, end - line);
        // The colon must follow the name directly, so "Host" does not match a line such as
        // "Hostname: x". The size test comes first and keeps the index in range.
        if (text.size() > name.size() && text[name.size()] == ':' && StartsWithNoCase(text, name)) {
            std::string_view value = text.substr(name.size() + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            return value;
        }
        line = end;
    }
    return std::nullopt;
}

// A page is only ever asked for by name: a Host that is a name other than this computer's is
// a browser led here by someone else's DNS entry.
bool HostAllowed(std::string_view host) {
    if (host.starts_with('[')) return host.find(']') != std::string_view::npos;  // IPv6
    const std::string name(host.substr(0, host.find(':')));
    in_addr address{};
    if (inet_pton(AF_INET, name.c_str(), &address) == 1) return true;
    if (EqualsNoCase(name, "localhost")) return true;
    // The buffer is zeroed and gethostname gets one byte less, so the name stays terminated even
    // when it is cut short.
    char machine[256] = {};
    return gethostname(machine, sizeof machine - 1) == 0 && EqualsNoCase(name, machine);
}

// A command only from our own pages or a typed address, never from another site's page.
bool FetchSiteAllowed(std::optional<std::string_view> site) {
    // A missing header counts as allowed, since clients that do not send Sec-Fetch-Site must still
    // be able to give commands.
    return !site || EqualsNoCase(*site, "same-origin") || EqualsNoCase(*site, "none");
}

enum class FileKind { Page, Picture, Other };

std::string Extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/lok" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(path.substr(dot + 1));
}

FileKind KindOf(std::string_view extension) {
    for (const char* picture : {"jpg", "jpeg", "gif", "bmp", "png"}) {
        if (EqualsNoCase(extension, picture)) return FileKind::Picture;
    }
    if (EqualsNoCase(extension, "htm") || EqualsNoCase(extension, "html")) return FileKind::Page;
    return FileKind::Other;
}

const char* PictureType(std::string_view extension) {
    if (EqualsNoCase(extension, "jpg") || EqualsNoCase(extension, "jpeg")) return "image/jpeg";
    if (EqualsNoCase(extension, "gif")) return "image/gif";
    if (EqualsNoCase(extension, "bmp")) return "image/bmp";
    // Only "png" should be left here; callers have to check with KindOf first, because any other
    // extension would be sent as PNG too.
    return "image/png";
}

// The whole file; none when it cannot be read or is larger than `limit`.
std::optional<std::string> ReadWhole(const std::string& file, std::size_t limit) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // The size is checked before any byte is read, so a huge file costs no memory. A file of
    // exactly `limit` bytes is accepted.
    if (error || size > limit || !std::filesystem::is_regular_file(file, error)) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    // An empty file gives an empty string, which callers can tell from the failed read that gives
    // none.
    return bytes;
}

int LocoCountNow() {
    // Zero without a store, so a range check against this count also protects the code behind it
    // from a null pointer.
    return Locos ? Locos->GetUsedCount() : 0;
}
int TurnoutCountNow() {
    return Turnouts ? Turnouts->GetUsedCount() : 0;
}

const char* TurnoutPictureKind(int type) {
    switch (type) {
        case TURNOUT_SLIP_TWO_COILS:
        case TURNOUT_SLIP_FOUR_COILS:
        case TURNOUT_CROSSING:
            return "cross";
        case TURNOUT_BLOCK_SIGNAL:
        case TURNOUT_ENTRY_SIGNAL:
        case TURNOUT_SPERRSIGNAL:
        case TURNOUT_DISTANT_SIGNAL:
        case TURNOUT_EXIT_SIGNAL_HP2:
        case TURNOUT_EXIT_SIGNAL_SH1:
        case TURNOUT_SBB_MAIN:
        case TURNOUT_SBB_DWARF:
        case TURNOUT_SBB_DISTANT:
            return "signal";
        default:
            return "switch";
    }
}

}  // namespace

// A single quote passes unchanged, so the result fits element text and double-quoted attributes
// but not single-quoted ones.
std::string HtmlEscape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Scans byte by byte and holds back each "<" until the next byte shows whether a tag begins. Text
// goes to the output or, inside a loop, to the loop body. With "LOOP 3" from the opening tag and
// "END" from the closing one, the text between them is collected once and appended three times;
// with "LOOP 0" it vanishes.
std::string ExpandTemplate(std::string_view page,
                           const std::function<std::string(std::string_view)>& expandTag) {
    std::string output;
    std::string loopBody;
    bool inLoop = false;
    int loopCount = 0;
    bool pendingOpen = false;
    auto append = [&](std::string_view text) { (inLoop ? loopBody : output) += text; };
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char byte = page[i];
        if (pendingOpen && byte == '%') {
            pendingOpen = false;
            const std::size_t close = page.find('>', i + 1);
            if (close == std::string_view::npos) {
                // An unclosed tag stays as text, so that the page's author sees it.
                append(page.substr(i - 1));
                break;
            }
            // In "<%LOKNAME>" `i` stands on the "%", so the tag passed on is "LOKNAME", without
            // the brackets. Tags are expanded in page order, which matters because one tag can set
            // what a later one shows.
            const std::string expansion = expandTag(page.substr(i + 1, close - i - 1));
            i = close;
            if (expansion.starts_with("LOOP ")) {
                inLoop = true;
                loopCount = LeadingNumber(std::string_view(expansion).substr(5), 0);
                loopBody.clear();
            } else if (expansion == "END") {
                inLoop = false;
                for (int n = 0; n < loopCount; ++n)
                    output += loopBody;
            } else {
                append(expansion);
            }
        } else if (pendingOpen) {
            pendingOpen = false;
            append("<");
            append(std::string_view(&byte, 1));
        } else if (byte == '<') {
            pendingOpen = true;
        } else {
            append(std::string_view(&byte, 1));
        }
    }
    return output;
}

// --- The server ---

struct TWebIf::GuiSync {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
};

// Runs through three states: collecting the request, sending the answer (`answered` with `sent`
// below the answer's size), and waiting for the client to close. `started` is never renewed, so a
// client that sends slowly gains no time.
struct TWebIf::Connection {
    std::unique_ptr<TcpConnection> tcp;
    int64_t started = 0;
    std::string request;
    std::string answer;
    std::size_t sent = 0;
    bool answered = false;
    bool closed = false;
};

TWebIf::TWebIf(WebIfHost* host) : host_(host), gui_(std::make_shared<GuiSync>()) {}

int TWebIf::Start(const WebIfSettings& settings) {
    // A second Start replaces the running server. The settings may only be changed once the old
    // thread has ended, because that thread reads them without a lock.
    Stop();
    settings_ = settings;
    if (!settings_.now) settings_.now = MillisecondClock;
    std::error_code error;
    canonicalFolder_ = std::filesystem::weakly_canonical(settings_.folder, error).string();
    // On failure no thread has been started, so Active() stays false.
    if (const int failed = listener_.Open(settings_.listener); failed != 0) return failed;
    {
        std::lock_guard lock(gui_->mutex);
        gui_->stopping = false;
    }
    // Takes back the signal of an earlier Stop; otherwise the new loop would end after its first
    // poll.
    stop_.Lower();
    currentLoco_ = 0;
    thread_ = std::thread([this] { PollLoop(); });
    const SocketAddress bound = listener_.LocalAddress();
    Logger.LogPrint(LOG_NETW, "Webserver an %s:%u", bound.host.c_str(),
                    static_cast<unsigned>(bound.port));
    return 0;
}

// The order matters. `stopping` first releases a poll thread that waits in RunCommands; if Stop
// runs on the GUI thread, the posted step could not run meanwhile and join would block until the
// wait ran out. The listener is closed only after join, because the loop uses its descriptor until
// then. Without a running thread nothing happens, so the destructor may call it again.
void TWebIf::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(gui_->mutex);
        gui_->stopping = true;
    }
    gui_->changed.notify_all();
    stop_.Raise();
    thread_.join();
    listener_.Close();
}

void TWebIf::PollLoop() {
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<pollfd> descriptors;
    while (true) {
        // Rebuilt each round: slot 0 is the stop signal, slot 1 the listener, and connection i has
        // slot i + 2.
        descriptors.assign({{stop_.Fd(), POLLIN, 0}, {listener_.Descriptor(), POLLIN, 0}});
        for (const auto& connection : connections) {
            const bool writing =
                connection->answered && connection->sent < connection->answer.size();
            descriptors.push_back(
                {connection->tcp->Descriptor(), static_cast<short>(writing ? POLLOUT : POLLIN), 0});
        }
        // An interrupted poll is no failure; the round goes on, mainly to check the timeouts.
        if (poll(descriptors.data(), descriptors.size(), PollIntervalMs) < 0 && errno != EINTR)
            break;
        if (descriptors[0].revents != 0) break;
        // One connection is accepted per round. Others that are waiting make the next poll return
        // at once.
        if (descriptors[1].revents & POLLIN) {
            // Read before the connection counts as open, so that whoever sees it open knows
            // its clock has started.
            const int64_t acceptedAt = settings_.now();
            Accepted accepted = listener_.Accept(0);
            if (accepted.connection) {
                auto connection = std::make_unique<Connection>();
                connection->tcp = std::move(accepted.connection);
                connection->started = acceptedAt;
                connections.push_back(std::move(connection));
            } else if (!accepted.refusedPeer.host.empty()) {
                Logger.LogPrint(LOG_NETW, "Webserver: %s abgewiesen",
                                accepted.refusedPeer.host.c_str());
            }
        }
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = *connections[i];
            // A connection accepted in this round has no slot yet. With two older ones there are
            // four slots, so the third (i = 2) asks for slot 4 and gets no events until the next
            // round.
            const short events = i + 2 < descriptors.size() ? descriptors[i + 2].revents : 0;
            const int fd = connection.tcp->Descriptor();
            if (events & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                // Zero bytes mean that the client has closed its side. EAGAIN and EINTR only mean
                // that there is nothing to read now.
                if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) {
                    connection.closed = true;
                    continue;
                }
                // After the answer the rest of a request (a POST's body) is read and dropped,
                // so that closing does not reset the connection under the answer.
                if (got > 0 && !connection.answered) connection.request.append(buffer, got);
            }
            // Runs without events too, so that a client that sends nothing still reaches its
            // timeout.
            if (!connection.answered) {
                const std::size_t end = connection.request.find("\r\n\r\n");
                // Only the header part counts once it is complete. With a limit of 8192, a blank
                // line found at 8188 ends at 8192 and passes; one byte later is too long.
                const bool tooLong = (end == std::string::npos ? connection.request.size()
                                                               : end + 4) > settings_.requestLimit;
                if (tooLong || (end == std::string::npos && settings_.now() - connection.started >=
                                                                settings_.requestTimeoutMs)) {
                    connection.answer = ErrorPage(400);
                    connection.answered = true;
                } else if (end != std::string::npos) {
                    // This may wait for the GUI thread for up to guiWaitMs, and all other
                    // connections stand still meanwhile.
                    connection.answer =
                        HandleRequest(std::string_view(connection.request).substr(0, end + 4));
                    connection.answered = true;
                }
            }
            if (connection.answered && connection.sent < connection.answer.size()) {
                // The socket may take only part of the answer; `sent` remembers how far it got and
                // POLLOUT brings the loop back. MSG_NOSIGNAL turns a write to a closed connection
                // into an error instead of a SIGPIPE that would end the process.
                const ssize_t put =
                    send(fd, connection.answer.data() + connection.sent,
                         connection.answer.size() - connection.sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (put < 0 && errno != EAGAIN && errno != EINTR) {
                    connection.closed = true;
                    continue;
                }
                if (put > 0) connection.sent += static_cast<std::size_t>(put);
                // Closes only the sending side. The client sees the end of the answer, while its
                // remaining bytes can still be read until it closes too.
                if (connection.sent == connection.answer.size()) shutdown(fd, SHUT_WR);
            }
            // A client that keeps an answered connection open is let go after the same time.
            if (connection.answered && connection.sent == connection.answer.size() &&
                settings_.now() - connection.started >= settings_.requestTimeoutMs)
                connection.closed = true;
        }
        // Removed only after the loop, since erasing earlier would shift the connections against
        // their poll slots.
        std::erase_if(connections, [](const auto& connection) { return connection->closed; });
    }
}

// Checks the method, the host and the path in turn, then picks the answer. "GET
// /WebIf/lok.html?lok=5:cmd=next HTTP/1.1" gives the path "WebIf/lok.html" and the query
// "lok=5:cmd=next".
std::string TWebIf::HandleRequest(std::string_view request) {
    const std::string_view line = request.substr(0, request.find("\r\n"));
    const std::size_t blank = line.find(' ');
    if (!EqualsNoCase(line.substr(0, blank), "GET")) return ErrorPage(501);
    if (blank == std::string_view::npos) return ErrorPage(400);
    std::string_view target = line.substr(blank + 1);
    target = target.substr(0, target.find(' '));
    const std::optional<std::string_view> host = HeaderValue(request, "Host");
    if (!host || !HostAllowed(*host)) return ErrorPage(400);
    if (!target.starts_with('/')) return ErrorPage(404);
    target.remove_prefix(1);

    const std::size_t question = target.find('?');
    // Split at the "?" first and decoded afterwards, so an encoded "%3F" stays part of the path.
    const std::string path = PercentDecode(target.substr(0, question));
    const std::string query = question == std::string_view::npos
                                  ? std::string()
                                  : PercentDecode(target.substr(question + 1));
    if (path.empty()) return SendRedirect();
    // Tested on the decoded path, so "%2e%2e" is caught as "..". A zero byte would end the name
    // early in the system's file calls.
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos ||
        path.find("..") != std::string::npos || path.starts_with('/'))
        return ErrorPage(404, path);
    if (path.starts_with(PictureFolderPath)) {
        std::string answer = LocoPicture(std::string_view(path).substr(PictureFolderPath.size()));
        return answer.empty() ? ErrorPage(404, path) : answer;
    }
    const bool commandsAllowed = FetchSiteAllowed(HeaderValue(request, "Sec-Fetch-Site"));
    return ServeFile(path, query, commandsAllowed);
}

std::string TWebIf::ServeFile(const std::string& path, std::string_view query,
                              bool mayRunCommands) {
    // The folder setting must not end in a slash: filename() would then be empty and no page path
    // would match.
    const std::string folderName = std::filesystem::path(settings_.folder).filename().string();
    const FileKind kind = KindOf(Extension(path));
    if (kind == FileKind::Other || !path.starts_with(folderName + "/")) return ErrorPage(404, path);

    std::error_code error;
    // With the folder "/srv/WebIf", the path "WebIf/lok.html" keeps "/lok.html" and becomes
    // "/srv/WebIf/lok.html". canonical also resolves links and fails when the file does not exist.
    const std::string file =
        std::filesystem::canonical(settings_.folder + path.substr(folderName.size()), error)
            .string();
    // Compared after links are resolved, so a link that leads out of the folder gives 404. The
    // added "/" keeps a neighbour such as "/srv/WebIf2" from matching.
    if (error || !file.starts_with(canonicalFolder_ + "/") ||
        !std::filesystem::is_regular_file(file, error))
        return ErrorPage(404, path);

    std::string answer;
    if (kind == FileKind::Picture) {
        answer = SendPicture(file);
    } else {
        // Checked before the commands, so a page that is refused for its size has moved nothing.
        if (std::filesystem::file_size(file, error) > PageLimit) return ErrorPage(501);
        if (!query.empty() && !StartsWithNoCase(query, "HTTP")) {
            if (!mayRunCommands) return ErrorPage(403);
            RunCommands(query);
        }
        answer = SendPage(file);
    }
    return answer.empty() ? ErrorPage(404, path) : answer;
}

std::string TWebIf::LocoPicture(std::string_view number) const {
    const std::optional<int> loco = ParseNumber(number);
    // Numbers in paths count from 1, the store from 0: "lokbild/5" shows loco index 4. Zero or a
    // number past the list gives an empty answer, which becomes a 404.
    if (!loco || *loco < 1 || *loco > LocoCountNow()) return {};
    std::string picture = Locos->GetPicturePath(*loco - 1);
    std::replace(picture.begin(), picture.end(), '\\', '/');
    std::string answer;
    if (!picture.empty() && KindOf(Extension(picture)) == FileKind::Picture)
        answer = SendPicture(picture);
    // A loco without a usable picture gets the folder's default one.
    return answer.empty() ? SendPicture(settings_.folder + "/lok.png") : answer;
}

std::string TWebIf::SendRedirect() const {
    // An ordinary 200 page that sends the browser on. The folder's name is fixed in the address,
    // so the start page is found only when the served folder is called "WebIf".
    return Answer("text/html",
                  "<HEAD><meta HTTP-EQUIV=\"REFRESH\" content=\"0; url=WebIf/start.html\"></HEAD>");
}

std::string TWebIf::SendPicture(const std::string& file) const {
    const std::optional<std::string> bytes = ReadWhole(file, PictureLimit);
    if (!bytes) return {};
    return Answer(PictureType(Extension(file)), *bytes);
}

std::string TWebIf::SendPage(const std::string& file) {
    const std::optional<std::string> page = ReadWhole(file, PageLimit);
    if (!page) return {};
    const std::string body =
        ExpandTemplate(*page, [this](std::string_view tag) { return ExpandTag(tag); });
    // Loops can make a small file large. This error page is not empty, so ServeFile passes it on
    // instead of answering 404.
    if (body.size() > PageLimit) return ErrorPage(501);
    return Answer("text/html; charset=utf-8", body);
}

std::string TWebIf::ExpandTag(std::string_view tag) {
    // The list may have shrunk since a browser chose its loco.
    const int count = LocoCountNow();
    // Read once into a local, because the GUI thread may choose another loco while the tag is
    // being expanded.
    int loco = currentLoco_.load();
    // With five locos left, index 7 becomes 4. An empty list gives index 0, so LOKNUMBER then
    // shows 1.
    if (loco >= count) currentLoco_ = loco = std::max(count - 1, 0);
    if (tag == "LOKNUMBER") return std::to_string(loco + 1);
    if (tag == "LOKNAME") return HtmlEscape(Locos ? Locos->GetLocoName(loco) : "");
    if (tag == "LOKIMG") return "/" + std::string(PictureFolderPath) + std::to_string(loco + 1);
    if (tag == "LOKSPEED") return std::to_string(Locos ? Locos->GetRequestedSpeed(loco) : 0);
    if (tag == "LOKSPEEDSTEP") {
        const int highest = Locos ? Locos->MaxSpeedStep(loco) : 0;
        // Only 14 and 28 are reported as they are; any other highest step, or no store at all,
        // shows as 28.
        return std::to_string(highest == 14 || highest == 28 ? highest : 28);
    }
    if (tag.find("LOKFUNCTION") != std::string_view::npos) {
        // The number is read from exactly two characters: "LOKFUNCTION05" shows bit 5, while a
        // shorter tag falls back to bit 0. The test against 32 below keeps the shift within the
        // mask.
        const int number = tag.size() >= 13 ? ParseNumber(tag.substr(11, 2)).value_or(0) : 0;
        const uint32_t mask = Locos ? Locos->GetLocoFunctionMask(loco) : 0;
        return number < 32 && (mask >> number & 1) ? "on" : "off";
    }
    if (tag.find("NRSWITCHES") != std::string_view::npos) return std::to_string(TurnoutCountNow());
    if (tag.find("SWITCH=") != std::string_view::npos) {
        const int number = tag.size() > 7 ? LeadingNumber(tag.substr(7), 1) : 1;
        // "SWITCH=12" selects index 11 and prints nothing. The choice lasts until the next such
        // tag, even into later requests, so a page must set it before SWITCHTYPE or SWITCHPOS. A
        // number out of range leaves the old choice.
        if (number >= 1 && number <= TurnoutCount) currentTurnout_ = number - 1;
        return {};
    }
    if (tag.find("SWITCHTYPE") != std::string_view::npos)
        return TurnoutPictureKind(Turnouts ? Turnouts->GetType(currentTurnout_) : 0);
    if (tag.find("SWITCHPOS") != std::string_view::npos) {
        const int position = Turnouts && Turnouts->IsDefined(currentTurnout_)
                                 ? Turnouts->GetRecord(currentTurnout_).RequestedPosition.Load()
                                 : 0;
        return std::to_string(position & 0xFF);
    }
    if (tag.find("FOREACHSWITCH") != std::string_view::npos)
        return "LOOP " + std::to_string(TurnoutCountNow());
    if (tag.find("END") != std::string_view::npos) return "END";
    return {};
}

// --- Commands ---

void TWebIf::RunCommands(std::string_view query) {
    if (host_ == nullptr) return;
    struct Call {
        bool done = false;
    };
    // Shared with the posted step, which may run after this method has given up waiting and
    // returned.
    auto call = std::make_shared<Call>();
    std::shared_ptr<GuiSync> gui = gui_;
    // The query is copied because the view points into a string of HandleRequest that may be gone
    // when the step runs.
    host_->PostToGuiThread([this, gui, call, commands = std::string(query)] {
        {
            std::lock_guard lock(gui->mutex);
            // After Stop has begun, a late step returns here before it uses `this`.
            if (gui->stopping) return;
        }
        ApplyCommands(commands);
        {
            std::lock_guard lock(gui->mutex);
            // Set under the mutex, so the waiting thread cannot miss the change between its test
            // and its sleep.
            call->done = true;
        }
        gui->changed.notify_all();
    });
    std::unique_lock lock(gui->mutex);
    // If the time runs out first, the page shows the state before the commands, and they still run
    // when the GUI thread gets to them.
    gui->changed.wait_for(lock, std::chrono::milliseconds(settings_.guiWaitMs),
                          [&] { return call->done || gui->stopping; });
}

void TWebIf::ApplyCommands(std::string_view query) {
    // "lok=5:cmd=next": the number after the first "=", the command after the "=" that follows
    // the ":".
    const std::size_t equals = query.find('=');
    // In "lok=5:cmd=next" the first "=" is at 3, the ":" at 5 and the second "=" at 9, giving
    // number 5 and command "next". For "lok=5" there is no colon, so the number runs to the end
    // and the command is empty; this only selects the loco.
    const std::size_t colon = query.find(':', equals == std::string_view::npos ? 0 : equals);
    const std::size_t commandEquals =
        colon == std::string_view::npos ? colon : query.find('=', colon);
    // No number reads as 0, which names no loco and no turnout.
    const int number = equals == std::string_view::npos
                           ? 0
                           : ParseNumber(query.substr(equals + 1, colon - equals - 1)).value_or(0);
    const std::string_view command = commandEquals == std::string_view::npos
                                         ? std::string_view()
                                         : query.substr(commandEquals + 1);
    if (StartsWithNoCase(query, "lok")) {
        ApplyLocoCommand(number - 1, command);
    } else if (StartsWithNoCase(query, "switch")) {
        ApplySwitchCommand(number - 1, command);
    } else if (StartsWithNoCase(query, "stop")) {
        host_->StopClick();
    } else if (StartsWithNoCase(query, "go")) {
        host_->GoClick();
    }
}

void TWebIf::ApplyLocoCommand(int loco, std::string_view command) {
    const int count = LocoCountNow();
    // Also covers a missing store, whose count is 0, so `Locos` can be used below.
    if (loco < 0 || loco >= count) return;
    // The loco named in the query becomes the current one even if the command is unknown. "prev"
    // and "next" count from that number, not from the earlier choice, and stay put at the ends of
    // the list.
    currentLoco_ = loco;
    if (StartsWithNoCase(command, "prev")) {
        if (loco > 0) currentLoco_ = loco - 1;
    } else if (StartsWithNoCase(command, "next")) {
        if (loco + 1 < count) currentLoco_ = loco + 1;
    } else if (StartsWithNoCase(command, "speed") && command.size() > 6) {
        // Skips "speed" and the one character after it, so "speed=up" leaves "up".
        const std::string_view value = command.substr(6);
        const int highest = Locos->MaxSpeedStep(loco);
        // Only the low seven bits are taken as the step; "up" and "down" count from there.
        const int step = Locos->GetLocoSpeed(loco) & 0x7F;
        if (StartsWithNoCase(value, "up")) {
            if (step < highest) host_->RequestLocoSpeed(loco, step + 1, true);
        } else if (StartsWithNoCase(value, "down")) {
            if (step > 0) host_->RequestLocoSpeed(loco, step - 1, true);
        } else if (const std::optional<int> wanted = ParseNumber(value);
                   wanted && *wanted <= highest) {
            host_->RequestLocoSpeed(loco, *wanted, false);
        }
    } else if (StartsWithNoCase(command, "dir")) {
        host_->RequestLocoDirection(loco, TLoks::ToggleDirection);
    } else if (StartsWithNoCase(command, "function")) {
        // "function7" leaves "7" with no separator between. The bare word leaves an empty text,
        // which is no number, so nothing is switched.
        const std::optional<int> output = ParseNumber(command.substr(8));
        if (output && *output < FunctionSlotCount) {
            // The command toggles: the current state is read from the mask and its opposite
            // requested, so sending the same query twice restores the old state.
            const bool on = (Locos->GetLocoFunctionMask(loco) >> *output & 1) != 0;
            host_->RequestLocoFunction(loco, *output, !on);
        }
    }
}

void TWebIf::ApplySwitchCommand(int turnout, std::string_view command) {
    // The count is 0 without a store, so the test ends before `Turnouts` is used. Five characters
    // are the shortest useful command, such as "pos=2".
    if (turnout < 0 || turnout >= TurnoutCountNow() || !Turnouts->IsDefined(turnout) ||
        !StartsWithNoCase(command, "pos") || command.size() < 5)
        return;
    const std::string_view value = command.substr(4);
    if (StartsWithNoCase(value, "next")) {
        host_->RequestNextPosition(turnout);
    } else if (const std::optional<int> position = ParseNumber(value);
               position && *position >= 1 && *position <= Turnouts->GetPositionCount(turnout)) {
        // Positions count from 1 in the query and from 0 in the request: "pos=2" asks for position
        // 1. A number beyond the turnout's position count is ignored.
        host_->RequestTurnoutPosition(turnout, *position - 1);
    }
}
