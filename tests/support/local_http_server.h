// A tiny HTTP/1.0 server on 127.0.0.1 for the tests: one thread, one
// connection at a time, canned answers by path. Besides good answers it plays
// the faults a real server shows: an error status, a body sent slowly, a
// transfer that stalls, a connection closed half-way, a Content-Length that
// does not match the body.
//
// It listens only on the loopback address, answers at most kMaxRequests
// requests and serves for at most kLifetime; it stops then, or when the test
// drops it, whichever comes first. A stalled answer holds its connection until
// the client gives up, the server stops, or kLifetime ends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class LocalHttpServer {
 public:
  static constexpr int kMaxRequests = 256;
  static constexpr std::chrono::seconds kLifetime{120};

  struct Answer {
    int status = 200;
    std::string contentType = "application/octet-stream";
    std::string body;
    // The Content-Length header: -1 tells the body's size, -2 sends none
    // (the end of the body is the connection's close), any other value is
    // sent as it is, right or wrong.
    long long contentLength = -1;
    // Bytes of the body sent before the server stops sending: it then closes
    // the connection (stall false) or keeps it open and silent (stall true).
    // -1 sends the whole body.
    long long sendBytes = -1;
    bool stall = false;
    // Above 0: the body goes out in pieces of this many bytes, gapMs apart.
    size_t pieceBytes = 0;
    int gapMs = 0;
  };

  LocalHttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    deadline_ = std::chrono::steady_clock::now() + kLifetime;
    thread_ = std::thread([this] { serve(); });
  }

  ~LocalHttpServer() {
    char stop = 1;
    if (write(stopPipe_[1], &stop, 1) != 1) shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  // Requests read so far.
  int requests() const { return requests_; }

 private:
  // Milliseconds left of the server's life, 0 when it is over.
  int msLeft() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
  }

  // Waits for fd to have events (or the stop pipe, or the end of the server's
  // life) for at most ms; true when fd is ready.
  bool await(int fd, short events, int ms) const {
    pollfd fds[2] = {{fd, events, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, std::min(ms, msLeft())) <= 0) return false;
    return !(fds[1].revents & POLLIN) && fds[0].revents != 0;
  }

  bool stopping() const {
    pollfd stop{stopPipe_[0], POLLIN, 0};
    return poll(&stop, 1, 0) > 0 || msLeft() == 0;
  }

  void serve() {
    while (requests_ < kMaxRequests && !stopping()) {
      if (!await(listener_, POLLIN, msLeft())) continue;
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      ++requests_;
      respond(connection);
      close(connection);
    }
  }

  bool sendAll(int connection, const char* data, size_t size) const {
    size_t sent = 0;
    while (sent < size) {
      if (!await(connection, POLLOUT, msLeft())) return false;
      ssize_t put = send(connection, data + sent, size - sent, MSG_NOSIGNAL);
      if (put <= 0) return false;
      sent += static_cast<size_t>(put);
    }
    return true;
  }

  void respond(int connection) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      if (!await(connection, POLLIN, msLeft())) return;
      ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
    size_t pathStart = request.find(' ') + 1;
    std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      auto it = answers_.find(path);
      answer =
          it != answers_.end() ? it->second : Answer{404, "text/html; charset=utf-8", "<html>missing</html>"};
    }
    std::string head = "HTTP/1.0 " + std::to_string(answer.status) +
                       " Answer\r\nContent-Type: " + answer.contentType + "\r\n";
    if (answer.contentLength != -2)
      head += "Content-Length: " +
              std::to_string(answer.contentLength == -1 ? static_cast<long long>(answer.body.size())
                                                        : answer.contentLength) +
              "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!sendAll(connection, head.data(), head.size())) return;
    const size_t body = answer.sendBytes < 0
                            ? answer.body.size()
                            : std::min(answer.body.size(), static_cast<size_t>(answer.sendBytes));
    const size_t piece = answer.pieceBytes > 0 ? answer.pieceBytes : std::max<size_t>(body, 1);
    for (size_t at = 0; at < body; at += piece) {
      // The gap is the pace of a slow server: it waits on the client (which
      // ends the wait early when it hangs up) or the server's stop.
      if (at > 0 && answer.gapMs > 0 && await(connection, POLLIN, answer.gapMs)) return;
      if (!sendAll(connection, answer.body.data() + at, std::min(piece, body - at))) return;
    }
    if (answer.stall) {
      // Silent until the client hangs up (the socket reads as closed).
      while (await(connection, POLLIN, msLeft())) {
        if (read(connection, buffer, sizeof buffer) <= 0) return;
      }
    }
  }

  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::thread thread_;
};
