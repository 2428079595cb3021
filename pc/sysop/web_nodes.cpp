// The node list's queries and each node's shared watch, on the event loop:
// every connect, send and receive on a monitor socket is asynchronous, so a
// session that is slow to answer holds nothing else up.
#include "pc/sysop/web_nodes.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <boost/asio/generic/seq_packet_protocol.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>

#include "pc/bios/key_decoder.h"
#include "pc/sysop/monitor_client.h"
#include "pc/sysop/monitor_protocol.h"
#include "pc/sysop/run_dir.h"
#include "pc/sysop/session_log.h"

namespace pc::web {
namespace {

namespace asio = boost::asio;
using Seqpacket = asio::generic::seq_packet_protocol;

// The monitor sockets are Unix sockets of sequenced packets.
Seqpacket Unix() { return Seqpacket(AF_UNIX, 0); }
Seqpacket::endpoint UnixAddress(const std::string& path) {
  return Seqpacket::endpoint(asio::local::stream_protocol::endpoint(path));
}
using std::chrono::milliseconds;

constexpr size_t kMostKeysAMessage = 255;
constexpr size_t kKeysWaitingAtMost = 4096;

void AppendUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | u >> 6);
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | u >> 12);
    out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string StateJson(const std::string& state, const std::string& why) {
  return "{\"state\":" + JsonString(state) + ",\"why\":" + JsonString(why) + "}";
}

}  // namespace

std::string JsonString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (b >= 0x80) {
      AppendUtf8(out, bios::UnicodeFromCp437(b));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// One attached monitor connection to a node, for every viewer of it. A node
// with no session, a refusal or an ended session is tried again no sooner
// than 5 s later while anyone still watches.
class NodeWatch : public std::enable_shared_from_this<NodeWatch> {
 public:
  NodeWatch(asio::io_context& io, std::string dir, int node)
      : dir_(std::move(dir)), node_(node), socket_(io), timer_(io) {}

  void Add(Viewer* v) {
    viewers_.push_back(v);
    v->SendText(StateJson(state_, why_));
    if (state_ == "watching" && frame_) v->SendFrame(frame_);
  }
  // True when nobody is left.
  bool Remove(Viewer* v) {
    viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), v), viewers_.end());
    return viewers_.empty();
  }

  void Open() {
    if (stopped_) return;
    std::string path = rundir::SocketPath(dir_, node_);
    if (!rundir::FitsSocketAddress(path)) return Fail("none", path + " is too long for a socket address");
    if (!monitor::SessionLive(dir_, node_)) return Fail("none", "no session on node " + std::to_string(node_));
    SetState("connecting", "");
    boost::system::error_code ec;
    socket_.open(Unix(), ec);
    if (ec) return Fail("none", "socket: " + ec.message());
    auto self = shared_from_this();
    socket_.async_connect(UnixAddress(path), [self](boost::system::error_code ec) {
      if (self->stopped_) return;
      if (ec) return self->Fail("none", "no session on node " + std::to_string(self->node_));
      uint8_t hello = monitor::kAttach;
      if (send(self->socket_.native_handle(), &hello, 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1)
        return self->Fail("none", "no session on node " + std::to_string(self->node_));
      self->ArmAnswerTimer();
      self->Receive();
    });
  }

  // Keys wait here, in order, while the session's socket has no room (its
  // keyboard buffer is full and it reads no more); none is dropped. What
  // waits is bounded: past kKeysWaitingAtMost the session is taking none,
  // and the newest keys are refused as keys over a viewer's rate are.
  void SendKeys(const std::vector<uint16_t>& keys) {
    if (state_ != "watching") return;
    size_t room = kKeysWaitingAtMost - std::min(keys_.size(), kKeysWaitingAtMost);
    keys_.insert(keys_.end(), keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(std::min(room, keys.size())));
    Flush();
  }

  void Stop() {
    stopped_ = true;
    timer_.cancel();
    keys_.clear();
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  void Flush() {
    while (!keys_.empty() && !waitingForRoom_) {
      size_t count = std::min(keys_.size(), kMostKeysAMessage);
      uint8_t message[1 + 2 * kMostKeysAMessage];
      message[0] = monitor::kKeys;
      for (size_t i = 0; i < count; ++i) {
        message[1 + 2 * i] = static_cast<uint8_t>(keys_[i] & 0xFF);
        message[2 + 2 * i] = static_cast<uint8_t>(keys_[i] >> 8);
      }
      ssize_t n = send(socket_.native_handle(), message, 1 + 2 * count, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The rest go when the socket has room again.
        waitingForRoom_ = true;
        auto self = shared_from_this();
        socket_.async_wait(Seqpacket::socket::wait_write, [self](boost::system::error_code ec) {
          self->waitingForRoom_ = false;
          if (!ec && !self->stopped_ && self->state_ == "watching") self->Flush();
        });
        return;
      }
      // A broken socket: the receive sees the end and says so.
      if (n < 0) {
        keys_.clear();
        return;
      }
      keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
    }
  }

  void ArmAnswerTimer() {
    auto self = shared_from_this();
    timer_.expires_after(milliseconds(NodeServices::kAnswerMs));
    timer_.async_wait([self](boost::system::error_code ec) {
      if (ec || self->stopped_ || self->state_ != "connecting") return;
      self->Fail("none", "node " + std::to_string(self->node_) + " does not answer");
    });
  }

  void Receive() {
    auto self = shared_from_this();
    socket_.async_receive(asio::buffer(message_), flags_, [self](boost::system::error_code ec, size_t n) {
      if (self->stopped_) return;
      if (ec || n == 0) {
        bool was = self->state_ == "watching";
        return self->Fail(was ? "ended" : "none",
                          was ? "the session on node " + std::to_string(self->node_) + " has ended"
                              : "no session on node " + std::to_string(self->node_));
      }
      const uint8_t* m = self->message_;
      if (m[0] == monitor::kRefused)
        return self->Fail("busy", "refused: " + std::string(reinterpret_cast<const char*>(m) + 1, n - 1));
      if (m[0] == monitor::kScreen && n == monitor::kScreenBytes) {
        if (self->state_ != "watching") {
          self->timer_.cancel();
          self->SetState("watching", "");
        }
        self->frame_ = std::make_shared<const std::string>(reinterpret_cast<const char*>(m), n);
        for (Viewer* v : self->viewers_) v->SendFrame(self->frame_);
      }
      self->Receive();
    });
  }

  void Fail(const std::string& state, const std::string& why) {
    // Keys meant for this session never go to the next one on the node.
    keys_.clear();
    boost::system::error_code ignored;
    socket_.close(ignored);
    SetState(state, why);
    auto self = shared_from_this();
    timer_.expires_after(milliseconds(NodeServices::kRetryMs));
    timer_.async_wait([self](boost::system::error_code ec) {
      if (!ec && !self->stopped_) self->Open();
    });
  }

  void SetState(const std::string& state, const std::string& why) {
    if (state == state_ && why == why_) return;
    state_ = state;
    why_ = why;
    std::string text = StateJson(state, why);
    for (Viewer* v : viewers_) v->SendText(text);
  }

  std::string dir_;
  int node_;
  Seqpacket::socket socket_;
  asio::steady_timer timer_;
  Seqpacket::socket::message_flags flags_ = 0;
  uint8_t message_[monitor::kLargestMessage];
  std::vector<Viewer*> viewers_;
  std::string state_ = "connecting";
  std::string why_;
  std::shared_ptr<const std::string> frame_;
  std::deque<uint16_t> keys_;
  bool waitingForRoom_ = false;
  bool stopped_ = false;
};

// The node list: while anyone looks at it, a round every 2 s asks each live
// session for its description, one query at a time, and reads each node's
// last end; the list goes to the viewers when it differs from the last.
class NodeQueries : public std::enable_shared_from_this<NodeQueries> {
 public:
  NodeQueries(asio::io_context& io, std::string dir) : dir_(std::move(dir)), socket_(io), timer_(io), answer_(io) {}

  void Add(Viewer* v) {
    viewers_.push_back(v);
    if (!list_.empty()) v->SendText(list_);
    if (!running_) {
      running_ = true;
      Round();
    }
  }
  void Remove(Viewer* v) { viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), v), viewers_.end()); }

  void Stop() {
    stopped_ = true;
    timer_.cancel();
    answer_.cancel();
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  void Round() {
    if (stopped_ || viewers_.empty()) {
      running_ = false;
      return;
    }
    roundStarted_ = std::chrono::steady_clock::now();
    pending_.clear();
    for (int node : monitor::NodesWith(dir_, ".sock"))
      if (monitor::SessionLive(dir_, node)) pending_.push_back(node);
    entries_.clear();
    Next();
  }

  void Next() {
    if (stopped_) return;
    if (pending_.empty()) return Finish();
    node_ = pending_.front();
    pending_.pop_front();
    std::string path = rundir::SocketPath(dir_, node_);
    boost::system::error_code ec;
    socket_.close(ec);
    socket_.open(Unix(), ec);
    if (ec || !rundir::FitsSocketAddress(path)) return Answered("", "no session on node " + std::to_string(node_));
    auto self = shared_from_this();
    answer_.expires_after(milliseconds(NodeServices::kAnswerMs));
    answer_.async_wait([self](boost::system::error_code ec) {
      if (ec || self->stopped_) return;
      self->timedOut_ = true;
      boost::system::error_code ignored;
      self->socket_.close(ignored);  // the pending operation ends with an error
    });
    timedOut_ = false;
    socket_.async_connect(UnixAddress(path), [self](boost::system::error_code ec) {
      if (self->stopped_) return;
      uint8_t hello = monitor::kQuery;
      if (ec || send(self->socket_.native_handle(), &hello, 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1)
        return self->Answered("", "no session on node " + std::to_string(self->node_));
      self->socket_.async_receive(asio::buffer(self->message_), self->flags_,
                                  [self](boost::system::error_code ec, size_t n) {
                                    if (self->stopped_) return;
                                    self->Took(ec, n);
                                  });
    });
  }

  void Took(boost::system::error_code ec, size_t n) {
    std::string node = std::to_string(node_);
    if (timedOut_) return Answered("", "node " + node + " does not answer");
    if (ec || n == 0) return Answered("", "no session on node " + node);
    const char* m = reinterpret_cast<const char*>(message_);
    if (message_[0] == monitor::kRefused) return Answered("", "refused: " + std::string(m + 1, n - 1));
    if (message_[0] == monitor::kInfo) return Answered(std::string(m + 1, n - 1), "");
    Answered("", "no session on node " + node);
  }

  void Answered(const std::string& about, const std::string& why) {
    answer_.cancel();
    boost::system::error_code ignored;
    socket_.close(ignored);
    std::string entry = "{\"node\":" + std::to_string(node_) + ",";
    entry += why.empty() ? "\"about\":" + JsonString(about) : "\"why\":" + JsonString(why);
    entries_.push_back(entry + "}");
    // The next query from the loop, never from inside this one's handler.
    auto self = shared_from_this();
    asio::post(socket_.get_executor(), [self] { self->Next(); });
  }

  void Finish() {
    std::string list = "{\"nodes\":[";
    for (size_t i = 0; i < entries_.size(); ++i) list += (i ? "," : "") + entries_[i];
    list += "],\"ends\":[";
    bool first = true;
    for (int node : monitor::NodesWith(dir_, ".end")) {
      std::string end = sessionlog::LastEnd(dir_, node);
      if (end.empty()) continue;
      list += (first ? "" : ",") + std::string("{\"node\":") + std::to_string(node) + ",\"end\":" + JsonString(end) + "}";
      first = false;
    }
    list += "]}";
    if (list != list_) {
      list_ = list;
      for (Viewer* v : viewers_) v->SendText(list_);
    }
    auto self = shared_from_this();
    timer_.expires_at(roundStarted_ + milliseconds(NodeServices::kListIntervalMs));
    timer_.async_wait([self](boost::system::error_code ec) {
      if (!ec) self->Round();
    });
  }

  std::string dir_;
  Seqpacket::socket socket_;
  asio::steady_timer timer_;
  asio::steady_timer answer_;
  Seqpacket::socket::message_flags flags_ = 0;
  uint8_t message_[monitor::kLargestMessage];
  std::vector<Viewer*> viewers_;
  std::deque<int> pending_;
  std::vector<std::string> entries_;
  std::string list_;
  std::chrono::steady_clock::time_point roundStarted_;
  int node_ = 0;
  bool running_ = false;
  bool stopped_ = false;
  bool timedOut_ = false;
};

NodeServices::NodeServices(asio::io_context& io, std::string dir)
    : io_(io), dir_(std::move(dir)), list_(std::make_shared<NodeQueries>(io, dir_)) {}

NodeServices::~NodeServices() { Stop(); }

void NodeServices::JoinList(Viewer* viewer) { list_->Add(viewer); }
void NodeServices::LeaveList(Viewer* viewer) { list_->Remove(viewer); }

void NodeServices::JoinNode(int node, Viewer* viewer) {
  auto& watch = watches_[node];
  bool opened = !watch;
  if (opened) watch = std::make_shared<NodeWatch>(io_, dir_, node);
  watch->Add(viewer);
  if (opened) watch->Open();
}

void NodeServices::LeaveNode(int node, Viewer* viewer) {
  auto it = watches_.find(node);
  if (it == watches_.end()) return;
  if (it->second->Remove(viewer)) {
    it->second->Stop();
    watches_.erase(it);
  }
}

void NodeServices::SendKeys(int node, const std::vector<uint16_t>& keys) {
  auto it = watches_.find(node);
  if (it != watches_.end()) it->second->SendKeys(keys);
}

void NodeServices::Stop() {
  list_->Stop();
  for (auto& [node, watch] : watches_) watch->Stop();
  watches_.clear();
}

}  // namespace pc::web
