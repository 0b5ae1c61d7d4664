// A loopback HTTP/1.1 server for the tests, the benchmark and the README's example: serves
// files (sparse ones cost their header only) with byte ranges, and misbehaves on request as
// servers in the wild do: ignoring Range, redirecting to another host, refusing, trickling,
// cutting a body short. It listens on an ephemeral port of a loopback address and logs every
// request it is sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fixture {

// How a route answers a GET.
enum class Serve {
    ranges,                 // 206 with the range asked for (416 past the end); 200 without one
    ignore_ranges,          // 200 with the whole file, whatever the Range
    redirect,               // 302 to Route::target
    not_found,              // 404
    unauthorized,           // 401
    forbidden,              // 403
    trickle,                // the range's headers, then a byte each trickle interval
    truncated,              // the range's headers, then half its bytes, then the connection closed
    range_not_satisfiable,  // 416
};

struct Route {
    Serve serve = Serve::ranges;
    std::filesystem::path file;  // the bytes served
    std::string target;          // for Serve::redirect: the Location sent
    // When not empty: 401 to a request without "Authorization: Bearer <token>", 403 to one
    // with another token.
    std::string token;
    std::uint64_t errorPageBytes = 0;  // the size of an error's page, when larger than its line
};

// A route serving a file as `serve` says (with `token` wanted when not empty).
Route serveFile(std::filesystem::path file, Serve serve = Serve::ranges, std::string token = "");
// A route redirecting to `target` (with `token` wanted when not empty).
Route redirectTo(std::string target, std::string token = "");

// One request as it arrived.
struct Request {
    std::string target;
    std::string range;          // the Range header, or empty
    std::string authorization;  // the Authorization header, or empty
};

class HttpServer {
  public:
    // Listens on `address` (127.0.0.1, 127.0.0.2, ...) at a port the system picks.
    explicit HttpServer(const std::string& address = "127.0.0.1");
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Answers GETs of `target` (a path, its query ignored) as `route` says.
    void route(const std::string& target, Route route);
    // Serves the files of a folder, with byte ranges, to targets no route names: /PATH is
    // FOLDER/PATH, and so is the hub's /OWNER/REPO/resolve/REVISION/PATH.
    void serveFolder(const std::filesystem::path& folder);
    void setTrickleInterval(std::chrono::milliseconds interval) { trickleMs_ = interval.count(); }

    std::string address() const { return address_; }
    std::uint16_t port() const { return port_; }
    // "http://ADDRESS:PORT" followed by `target`.
    std::string url(const std::string& target = "") const;

    std::vector<Request> requests() const;
    // Body bytes written to the sockets (headers not counted).
    std::uint64_t bodyBytesSent() const { return bodyBytes_; }
    void clearLog();

  private:
    void acceptLoop();
    void serveConnection(int socket);
    bool answer(int socket, const std::string& head);
    Route routeFor(const std::string& path) const;

    std::string address_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> trickleMs_{1000};
    std::atomic<std::uint64_t> bodyBytes_{0};
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::filesystem::path folder_;
    std::vector<Request> log_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// A port that takes no connection: its listening queue is full and never accepted from, so a
// client's connect waits until its own timeout.
class UnansweredPort {
  public:
    UnansweredPort();
    ~UnansweredPort();
    std::string url(const std::string& target = "") const;

  private:
    int listener_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace fixture
