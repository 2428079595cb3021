// A listening TCP line: bound when the port is first opened, it takes its
// one caller then, and from then on is that caller's socket line. Only the
// node's own port is ever opened, so a door never holds a port that another
// node's setting names.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "pc/host/host_lines.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/machine.h"
#include "pc/machine/standard_error.h"

namespace pc {
namespace {

constexpr int64_t kAcceptWaitNs = 55000000;

// "ADDR:PORT", ADDR a name, an IPv4 address, [an IPv6 address] or empty (any).
bool SplitAddress(const std::string& text, std::string* host, std::string* port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  *host = text.substr(0, colon);
  *port = text.substr(colon + 1);
  if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
    *host = host->substr(1, host->size() - 2);
  return true;
}

// The listening socket for "ADDR:PORT" (close-on-exec), or -1 with why.
int Bind(const std::string& address, std::string* error) {
  std::string host, port;
  SplitAddress(address, &host, &port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    *error = "cannot resolve " + address + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  std::string why = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = strerror(errno);
      continue;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) break;
    why = strerror(errno);
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) *error = "cannot listen on " + address + ": " + why;
  return fd;
}

class ListenLine final : public Line {
 public:
  ListenLine(std::string address, std::string setting, LineOptions options)
      : address_(std::move(address)), setting_(std::move(setting)), options_(options) {}
  ~ListenLine() override {
    if (listen_ >= 0) close(listen_);
  }

  // Binds and waits for the caller; the machine goes on meanwhile (ticks,
  // signals: a SIGTERM ends the wait as it ends the program). A port that
  // cannot be bound ends the program as a setting that cannot be used does.
  void Start() override {
    if (!caller_ && !bound_ && !accepting_) {
      bound_ = true;
      std::string error;
      listen_ = Bind(address_, &error);
      if (listen_ < 0) {
        std::string text = setting_ + ": " + error + "\n";
        WriteStandardError(text.data(), text.size());
        Exit(255);
      }
    }
    while (!caller_ && listen_ >= 0 && !accepting_ && !Terminating()) {
      accepting_ = true;
      bool ready;
      {
        host::ScopedWatch watch(listen_, POLLIN);
        host::Wait(Now() + kAcceptWaitNs);
        ready = watch.ready();
      }
      if (ready) {
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          std::string error;
          caller_ = MakeFdLine(fd, fd, options_, &error);
          if (caller_) {
            close(listen_);  // one caller only
            listen_ = -1;
            caller_->changed = [this] {
              if (changed) changed();
            };
          }
        }
      }
      accepting_ = false;
      if (!caller_) Deliver();
    }
    if (caller_) caller_->Start();
  }

  Take TakeByte(uint8_t* byte, int64_t now) override {
    return caller_ ? caller_->TakeByte(byte, now) : Take::None;
  }
  int64_t InputDue() const override { return caller_ ? caller_->InputDue() : kNever; }
  int InputFd() const override { return caller_ ? caller_->InputFd() : -1; }
  void Put(uint8_t byte) override {
    if (caller_) caller_->Put(byte);
  }
  void Flush(int64_t now) override {
    if (caller_) caller_->Flush(now);
  }
  bool OutputWaiting() const override { return caller_ && caller_->OutputWaiting(); }
  int OutputFd() const override { return caller_ ? caller_->OutputFd() : -1; }
  // Before the caller: DSR and CTS on, no carrier.
  uint8_t ModemStatus() const override {
    return caller_ ? caller_->ModemStatus() : kLineDsr | kLineCts;
  }
  bool Ended() const override { return caller_ && caller_->Ended(); }
  bool HungUp() override { return !caller_ || caller_->HungUp(); }
  int64_t NextDue() const override { return caller_ ? caller_->NextDue() : kNever; }
  void Service(int64_t now) override {
    if (caller_) caller_->Service(now);
  }
  void Shutdown() override {
    if (caller_) caller_->Shutdown();
  }
  int ChildFd() override { return caller_ ? caller_->ChildFd() : -1; }

 private:
  std::string address_;
  std::string setting_;  // VYX_COMn=VALUE, for the message
  int listen_ = -1;
  bool bound_ = false;
  LineOptions options_;
  std::unique_ptr<Line> caller_;
  bool accepting_ = false;
};

}  // namespace

std::unique_ptr<Line> MakeListenLine(const std::string& address, const std::string& setting,
                                     LineOptions options, std::string* error) {
  std::string host, port;
  if (!SplitAddress(address, &host, &port)) {
    *error = "listen: needs ADDR:PORT";
    return nullptr;
  }
  options.telnet = true;
  return std::make_unique<ListenLine>(address, setting, options);
}

}  // namespace pc
