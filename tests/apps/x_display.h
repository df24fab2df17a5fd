// An X display of the test's own: an Xvfb server that the test process
// starts, owns and stops, for programs that need a window.
//
// The server picks a free display number itself (-displayfd), so two suites
// started at once never race for one; it admits only clients that show the
// cookie in its authority file; and it dies with the test process, however
// that ends (PR_SET_PDEATHSIG), so no server outlives a run. Waiting for it
// to be ready is a read of the number it writes when it accepts clients,
// bounded so that a server that never comes is a failure, not a hang.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kwm::display_test {

class XDisplay {
 public:
  // Real time a server may take to accept clients, on a machine as busy as it likes.
  static constexpr std::chrono::seconds kStartBound{60};

  XDisplay() = default;
  ~XDisplay() { stop(); }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Starts the server with a 24-bit screen; false (with why) when it cannot.
  bool start(std::string* why) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kwm-xdisplay-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return fail(why, "no directory for the display's files");
    dir_ = pattern;
    authority_ = (fs::path(dir_) / "authority").string();
    if (!writeAuthority()) return fail(why, "cannot write the display's authority file");
    int ready[2];
    if (pipe(ready) != 0) return fail(why, "no pipe for the display's number");
    const std::string log = (fs::path(dir_) / "server.log").string();
    const std::string fd = std::to_string(ready[1]);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes when the test does, even when the test is killed.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      close(ready[0]);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset", "-auth", authority_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    if (pid_ < 0) {
      close(ready[0]);
      return fail(why, "cannot start Xvfb");
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd pending{ready[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&pending, 1, static_cast<int>(left.count())) <= 0) break;
      char c;
      if (read(ready[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(ready[0]);
    if (number.empty()) {
      stop();
      return fail(why, "Xvfb did not accept clients within " + std::to_string(kStartBound.count()) + " s");
    }
    display_ = ":" + number;
    return true;
  }

  // Stops the server and waits for it to be gone.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
      dir_.clear();
    }
  }

  bool running() const { return pid_ > 0 && !display_.empty(); }
  // Environment assignments for a shell command on this display.
  std::string environment() const { return "DISPLAY=" + display_ + " XAUTHORITY=" + authority_; }

 private:
  static bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
  }

  // One MIT-MAGIC-COOKIE-1 entry for any address and display number (family
  // 0xFFFF, empty address and number), with 16 random bytes: the server
  // takes its cookie from it, the clients find it for whatever number the
  // server picked.
  bool writeAuthority() const {
    unsigned char cookie[16];
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(cookie), sizeof cookie)) return false;
    std::ofstream out(authority_, std::ios::binary);
    auto field = [&](const void* data, size_t size) {
      const unsigned char length[2] = {static_cast<unsigned char>(size >> 8),
                                       static_cast<unsigned char>(size)};
      out.write(reinterpret_cast<const char*>(length), 2);
      out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    };
    const unsigned char family[2] = {0xFF, 0xFF};
    out.write(reinterpret_cast<const char*>(family), 2);
    field("", 0);
    field("", 0);
    field("MIT-MAGIC-COOKIE-1", 18);
    field(cookie, sizeof cookie);
    return static_cast<bool>(out.flush());
  }

  pid_t pid_ = -1;
  std::string dir_;
  std::string authority_;
  std::string display_;
};

}  // namespace kwm::display_test
