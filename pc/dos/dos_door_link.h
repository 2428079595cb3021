// The link between the emulator's null-modem port and the caller: a
// listener on 127.0.0.1 for this run alone, the one-time token that the
// launcher inside presents, and the relay both ways once it has. Internal
// to pc/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine/host_wait.h"
#include "pc/machine/machine.h"

namespace pc {

class Line;

class DoorLink final : public host::Watcher {
 public:
  // line: the caller's line; nullptr at the local console (the program's
  // bytes go to the local screen, the local keys come back). show: the
  // local screen gets the caller's bytes too.
  DoorLink(Line* line, bool show);
  ~DoorLink() override;
  DoorLink(const DoorLink&) = delete;
  DoorLink& operator=(const DoorLink&) = delete;

  // Binds 127.0.0.1 on a port the host picks; false with errno set.
  bool Listen(const std::string& token);
  int port() const { return port_; }

  // The link's side: the listener, connections showing their token, the
  // program's connection. The caller's side is a watcher of its own, so that
  // a wake-up reads only the side that reported.
  void Watch(host::WaitSet& set) override;
  void Ready(int64_t now) override { linkReady_ = true; }
  int64_t Deadline() const override;

  // Does what can be done now: takes connections, checks tokens, carries
  // bytes. Called after every wait.
  void Pump();
  // The program's link is ended by VYX (the caller hung up): the emulator
  // sees DSR drop.
  void CloseLink();
  // What the emulator sent once it has ended, handed to the caller within
  // the time given (machine time).
  void Finish(int64_t deadline);

  bool linked() const { return linked_; }  // a connection presented the token
  bool callerGone() const { return callerGone_; }

 private:
  class CallerSide final : public host::Watcher {
   public:
    explicit CallerSide(DoorLink* link) : link_(link) {}
    void Watch(host::WaitSet& set) override { link_->WatchCaller(set); }
    void Ready(int64_t now) override { link_->callerReady_ = true; }
    int64_t Deadline() const override { return link_->CallerDeadline(); }

   private:
    DoorLink* link_;
  };
  void WatchCaller(host::WaitSet& set);
  int64_t CallerDeadline() const;

  struct Pending {
    int fd;
    std::string got;
    int64_t until;
  };
  void Accept();
  void CheckPending();
  void Keep(size_t index);
  void FromProgram();
  void FromCaller();
  void ToProgram();
  void Show(const char* bytes, size_t count);
  void CloseListener();

  Line* line_;
  bool show_;
  int listener_ = -1;
  int port_ = 0;
  std::string token_;
  std::vector<Pending> pending_;
  int link_ = -1;
  bool linked_ = false;
  bool callerGone_ = false;
  bool linkReady_ = true;
  bool callerReady_ = true;
  bool held_ = false;  // the program's bytes wait for the caller's line
  // A stream from the program is read a batch at a time: the link is not
  // watched until then (kNever: read as soon as it reports).
  int64_t batchAt_ = kNever;
  int64_t lastRead_ = 0;
  std::string toProgram_;
  int64_t nextHangupLook_ = 0;
  int64_t nextRefresh_ = 0;
  bool shown_ = false;  // shown locally since the screen was last brought up to date
  CallerSide callerSide_{this};
};

}  // namespace pc
