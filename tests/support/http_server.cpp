// A loopback HTTP/1.1 server for the tests: byte ranges and the ways servers misbehave.
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace fixture {

namespace {

namespace fs = std::filesystem;

// Bounds the unfinished head a connection may hold. It is compared with what is left in the buffer
// after complete heads are taken out, so pipelined requests do not count towards it.
constexpr std::size_t kMostHead = 64 * 1024;
// How long one wait lasts before the stop flag is looked at again, which bounds how long an idle
// thread can delay the destructor's joins.
constexpr int kPollMs = 50;

// Reads errno, so it must be called straight after the failed call, before anything else can
// overwrite it.
[[noreturn]] void systemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Returns a listening IPv4 socket that the caller must close, and stores its port in host byte
// order. Binding to port 0 lets the system pick a free one, so servers running side by side do not
// collide.
int listenOn(const std::string& address, int backlog, std::uint16_t& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) systemError("socket");
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = 0;
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        throw std::invalid_argument("not an IPv4 address: " + address);
    }
    if (::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
        systemError("bind");
    if (::listen(listener, backlog) != 0) systemError("listen");
    // Reads the bound address back into the same struct, since the chosen port is known only after
    // the bind.
    socklen_t length = sizeof where;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length);
    port = ntohs(where.sin_port);
    return listener;
}

// Waits until the socket can be read, or the server stops; false when it stops.
bool readable(int socket, const std::atomic<bool>& stopping) {
    pollfd wait{socket, POLLIN, 0};
    while (!stopping) {
        const int ready = ::poll(&wait, 1, kPollMs);
        // A hangup or a socket error also counts as ready; the recv or accept that follows then
        // reports it.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

// Loops because send may take only part of the bytes. False means the peer can no longer be
// written to, and callers then drop the connection.
bool sendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE could end the whole test process.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Finds a header whatever its case; `name` must be given in lower case. The search runs on a
// lowered copy of the same length, so its positions hold in `head`, and the value keeps its case,
// which a token needs. A missing header gives an empty string.
std::string headerValue(const std::string& head, const std::string& name) {
    const std::string lowered = lower(head);
    // The leading line break ties the match to the start of a line, so "range" does not match
    // inside "x-range:".
    const std::size_t at = lowered.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    // Skips the two line-break characters, the name and the colon: a match for "range" at 10 puts
    // `begin` at 18.
    std::size_t begin = at + 3 + name.size();
    const std::size_t end = head.find("\r\n", begin);
    while (begin < end && head[begin] == ' ') ++begin;
    return head.substr(begin, end - begin);
}

// The whole text must be decimal digits: empty text, "12x" and a value beyond 64 bits all give
// nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string status(int code) {
    switch (code) {
        case 200:
            return "200 OK";
        case 206:
            return "206 Partial Content";
        case 302:
            return "302 Found";
        case 400:
            return "400 Bad Request";
        case 401:
            return "401 Unauthorized";
        case 403:
            return "403 Forbidden";
        case 404:
            return "404 Not Found";
        case 416:
            return "416 Range Not Satisfiable";
        default:
            return std::to_string(code) + " Error";
    }
}

// `headers` is empty or whole lines, each with its own line break. `length` is only announced,
// which lets a truncated route promise more than it sends.
bool sendHead(int socket, int code, const std::string& headers, std::uint64_t length) {
    return sendAll(socket, "HTTP/1.1 " + status(code) + "\r\n" + headers +
                               "Content-Length: " + std::to_string(length) + "\r\n\r\n");
}

bool sendStatus(int socket, int code, const std::string& headers = "",
                std::uint64_t bodyBytes = 0) {
    std::string body = status(code) + "\n";
    // Pads with spaces up to the size asked for and never shortens: "404 Not Found" with its
    // newline stays 14 bytes when `bodyBytes` is 0.
    if (body.size() < bodyBytes) body.resize(bodyBytes, ' ');
    return sendHead(socket, code, headers, body.size()) && sendAll(socket, body);
}

}  // namespace

// The file is not opened here but at each request, so a missing one shows up as a 404.
Route serveFile(std::filesystem::path file, Serve serve, std::string token) {
    Route route;
    route.serve = serve;
    route.file = std::move(file);
    route.token = std::move(token);
    return route;
}

Route redirectTo(std::string target, std::string token) {
    Route route;
    route.serve = Serve::redirect;
    route.target = std::move(target);
    route.token = std::move(token);
    return route;
}

HttpServer::HttpServer(const std::string& address) : address_(address) {
    // The port is known and the socket listening before the thread starts, so url() can be used as
    // soon as the constructor returns.
    listener_ = listenOn(address, 64, port_);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
    stopping_ = true;
    // Once the acceptor has ended, no thread can add to `connections_`, so the swap below takes
    // them all.
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        // The threads are moved out and joined after the lock is released: a connection still
        // answering takes `mutex_` itself, and joining under the lock would deadlock.
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    ::close(listener_);
}

// Replaces any earlier route for the target. Requests are looked up with their query cut off, so a
// target containing '?' would never match.
void HttpServer::route(const std::string& target, Route route) {
    std::lock_guard lock(mutex_);
    routes_[target] = std::move(route);
}

void HttpServer::serveFolder(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
}

std::string HttpServer::url(const std::string& target) const {
    return "http://" + address_ + ":" + std::to_string(port_) + target;
}

std::vector<Request> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void HttpServer::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
    bodyBytes_ = 0;
}

void HttpServer::acceptLoop() {
    while (readable(listener_, stopping_)) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        std::lock_guard lock(mutex_);
        // The thread owns the socket and closes it when serving ends. Finished threads stay in the
        // vector until the destructor joins them.
        connections_.emplace_back([this, socket] {
            serveConnection(socket);
            ::close(socket);
        });
    }
}

// One recv may bring part of a head or several heads, so bytes gather in `buffer` and each
// complete head is answered in order.
void HttpServer::serveConnection(int socket) {
    std::string buffer;
    char chunk[4096];
    while (readable(socket, stopping_)) {
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(got));
        // Anything but a request line (a TLS handshake, say) gets a 400 and the door.
        if (!std::isupper(static_cast<unsigned char>(buffer[0]))) {
            sendStatus(socket, 400);
            return;
        }
        for (std::size_t end; (end = buffer.find("\r\n\r\n")) != std::string::npos;) {
            // Keeps the last header's line break, which headerValue needs to find the end of a
            // value, while the erase also drops the blank line. For "GET / HTTP/1.1" without
            // headers, `end` is 14, the head is 16 bytes and 18 are erased.
            const std::string head = buffer.substr(0, end + 2);
            buffer.erase(0, end + 4);
            if (!answer(socket, head)) return;
        }
        if (buffer.size() > kMostHead) return;
    }
}

// A named route wins over the folder. The route is returned by value, so the answer can be sent
// without holding the lock.
Route HttpServer::routeFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (const auto found = routes_.find(path); found != routes_.end()) return found->second;
    Route route;
    route.serve = Serve::not_found;
    // Two dots in a row anywhere in the path, even inside a file name, give the 404.
    if (folder_.empty() || path.find("..") != std::string::npos) return route;
    std::string relative = path.substr(1);
    // The hub's form: OWNER/REPO/resolve/REVISION/PATH.
    std::size_t slashes[4];
    std::size_t at = 0;
    bool hub = true;
    for (std::size_t& slash : slashes) {
        slash = relative.find('/', at);
        if (slash == std::string::npos) {
            hub = false;
            break;
        }
        at = slash + 1;
    }
    // For "o/r/resolve/main/a/b.bin" the slashes are at 1, 3, 11 and 16: the 7 characters from 4
    // are "resolve", and the path becomes "a/b.bin". With fewer than four slashes the path is used
    // as it stands.
    if (hub && relative.compare(slashes[1] + 1, slashes[2] - slashes[1] - 1, "resolve") == 0) {
        relative = relative.substr(slashes[3] + 1);
    }
    std::error_code error;
    // The error_code overload makes a failed lookup return false instead of throwing.
    if (fs::is_regular_file(folder_ / relative, error)) {
        route.serve = Serve::ranges;
        route.file = folder_ / relative;
    }
    return route;
}

// Answers one request; false when the connection is to close.
bool HttpServer::answer(int socket, const std::string& head) {
    const std::size_t space = head.find(' ');
    // When there is no first space, npos + 1 wraps to 0, so this search is still well defined and
    // the check below refuses the line.
    const std::size_t secondSpace = head.find(' ', space + 1);
    if (space == std::string::npos || secondSpace == std::string::npos) {
        sendStatus(socket, 400);
        return false;
    }
    const std::string target = head.substr(space + 1, secondSpace - space - 1);
    Request request{target, headerValue(head, "range"), headerValue(head, "authorization")};
    {
        std::lock_guard lock(mutex_);
        // Logged before the token and the route are looked at, so refused requests appear too,
        // with their query.
        log_.push_back(request);
    }
    const bool keepAlive = lower(headerValue(head, "connection")) != "close";
    const Route route = routeFor(target.substr(0, target.find('?')));
    // Checked before the kind of route, so redirects and error routes can demand a token as well.
    if (!route.token.empty() && request.authorization != "Bearer " + route.token) {
        return sendStatus(socket, request.authorization.empty() ? 401 : 403) && keepAlive;
    }
    switch (route.serve) {
        case Serve::redirect:
            return sendStatus(socket, 302, "Location: " + route.target + "\r\n") && keepAlive;
        case Serve::not_found:
            return sendStatus(socket, 404, "", route.errorPageBytes) && keepAlive;
        case Serve::unauthorized:
            return sendStatus(socket, 401, "", route.errorPageBytes) && keepAlive;
        case Serve::forbidden:
            return sendStatus(socket, 403, "", route.errorPageBytes) && keepAlive;
        case Serve::range_not_satisfiable:
            return sendStatus(socket, 416, "", route.errorPageBytes) && keepAlive;
        default:
            break;
    }

    const int file = ::open(route.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return sendStatus(socket, 404) && keepAlive;
    // Seeking to the end gives the size without reading. The file position it leaves does not
    // matter, because pread takes its own offset.
    const std::uint64_t size = static_cast<std::uint64_t>(::lseek(file, 0, SEEK_END));
    std::uint64_t first = 0;
    std::uint64_t last = size == 0 ? 0 : size - 1;
    bool ranged = false;
    if (route.serve != Serve::ignore_ranges && request.range.starts_with("bytes=")) {
        const std::string span = request.range.substr(6);
        const std::size_t dash = span.find('-');
        const auto from = number(span.substr(0, dash));
        // An open end, as in "4-", runs to the last byte.
        const auto to = dash == std::string::npos || dash + 1 == span.size()
                            ? std::optional<std::uint64_t>(last)
                            : number(span.substr(dash + 1));
        // An empty file refuses every range, since no start is below its size.
        if (!from || !to || *from >= size || *to < *from) {
            ::close(file);
            return sendStatus(socket, 416,
                              "Content-Range: bytes */" + std::to_string(size) + "\r\n") &&
                   keepAlive;
        }
        first = *from;
        // An end past the file is clamped: with 10 bytes, "8-99" becomes 8 to 9, a length of 2.
        last = std::min(*to, size - 1);
        ranged = true;
    }
    // Both ends are inclusive, hence the + 1; an empty file is handled apart because `last` is 0
    // there too.
    const std::uint64_t length = size == 0 ? 0 : last - first + 1;
    const std::string headers = ranged ? "Content-Range: bytes " + std::to_string(first) + "-" +
                                             std::to_string(last) + "/" + std::to_string(size) +
                                             "\r\nAccept-Ranges: bytes\r\n"
                                       : std::string();
    // Announces the full length even for a truncated route, so the client can tell that the body
    // was cut.
    bool ok = sendHead(socket, ranged ? 206 : 200, headers, length);
    const std::uint64_t sending = route.serve == Serve::truncated ? length / 2 : length;
    const std::size_t step = route.serve == Serve::trickle ? 1 : 64 * 1024;
    std::string chunk;
    for (std::uint64_t sent = 0; ok && sent < sending && !stopping_;) {
        chunk.resize(std::min<std::uint64_t>(step, sending - sent));
        const ssize_t got =
            ::pread(file, chunk.data(), chunk.size(), static_cast<off_t>(first + sent));
        if (got <= 0) break;
        chunk.resize(static_cast<std::size_t>(got));
        ok = sendAll(socket, chunk);
        // Counted only once the whole chunk has been sent, so a chunk that fails midway adds
        // nothing.
        if (ok) bodyBytes_ += chunk.size();
        sent += chunk.size();
        if (route.serve == Serve::trickle) {
            // Sleeps in 10 ms slices so that a long interval does not hold up the destructor.
            for (std::int64_t waited = 0; waited < trickleMs_ && !stopping_; waited += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    ::close(file);
    // A truncated route must close: on an open connection the client would go on waiting for the
    // other half.
    return ok && keepAlive && route.serve != Serve::truncated;
}

UnansweredPort::UnansweredPort() {
    listener_ = listenOn("127.0.0.1", 0, port_);
    // The one connection a queue of length 0 holds; those after it wait on their SYN.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port_);
    ::inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
    // The kernel completes this connect without any accept, so it returns while the connection
    // keeps its place in the queue. `filler_` must stay open as long as the port is to go
    // unanswered.
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        systemError("connect");
    }
}

UnansweredPort::~UnansweredPort() {
    ::close(filler_);
    ::close(listener_);
}

std::string UnansweredPort::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

}  // namespace fixture
