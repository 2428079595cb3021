// The HTTP and WebSocket connections of vyx-web. One Asio event loop on one
// thread: every read, write, timer and signal is a handler on it, as every
// host event of a session is a watcher of its one wait.
// Beast's texts as the standard's string_view.
#define BOOST_BEAST_USE_STD_STRING_VIEW
#include "pc/sysop/web_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <optional>
#include <set>

#include "pc/sysop/web_access.h"
#include "pc/sysop/web_keys.h"
#include "pc/sysop/web_log.h"
#include "pc/sysop/web_nodes.h"

namespace pc::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Clock = std::chrono::steady_clock;

// With default-src 'none' and no 'unsafe-inline', an inline script or style in a page would be
// blocked; page code has to come as files from this server.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'self'";
constexpr int kIdleSeconds = 15;         // a page answers pings; a stalled one is closed
constexpr int kSendBuffer = 32 * 1024;   // a few screens in flight at most
constexpr size_t kMostTexts = 64;        // state messages a page has not taken
constexpr size_t kMostDrained = 64 * 1024;
constexpr int kAcceptRetryMs = 100;

// Steady time, so a change of the wall clock neither refills a key allowance nor moves a login
// slot. Only differences between two values mean anything.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A template because two response types pass through it: the pages' and the WebSocket handshake's.
template <class Header>
void Secure(Header& h) {
  h.set("Content-Security-Policy", kPolicy);
  h.set("Referrer-Policy", "no-referrer");
  h.set(http::field::cache_control, "no-store");
  h.set("X-Content-Type-Options", "nosniff");
  h.set("X-Frame-Options", "DENY");
}

// The 11 is HTTP/1.1. prepare_payload derives Content-Length from the body, so the body is set
// first, and whoever changes it later must call prepare_payload again, as LoginPage does.
Response Make(http::status status, const std::string& type, std::string body) {
  Response r{status, 11};
  r.set(http::field::content_type, type);
  r.body() = std::move(body);
  r.prepare_payload();
  Secure(r);
  return r;
}

Response Refusal(http::status status, const std::string& why) {
  return Make(status, "text/plain; charset=utf-8", why + "\n");
}

// A node's number from "/node/N" or "/ws/node/N" (1 to 65535), else 0.
int NodeIn(std::string_view path, std::string_view prefix) {
  if (path.substr(0, prefix.size()) != prefix) return 0;
  std::string_view digits = path.substr(prefix.size());
  // Five digits at most keep n below 100000, so it cannot overflow; "70000" gets through the loop
  // and fails the last check. Refusing a leading zero gives each node one spelling and keeps 0
  // free to mean none.
  if (digits.empty() || digits.size() > 5 || digits[0] == '0') return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= 65535 ? n : 0;
}

// Lets Stop end both kinds of session through one set.
class Closable {
 public:
  virtual ~Closable() = default;
  virtual void Close() = 0;
};

// The state shared by all connections. It needs no lock because every handler runs on the one
// thread in io.run(). The config is held by reference and must outlive it.
struct Server {
  explicit Server(const ServerConfig& c) : config(c), nodes(io, c.runDir) {}

  asio::io_context io{1};
  const ServerConfig& config;
  // A placeholder: Serve assigns the real one before the first Accept, since the host names it
  // checks contain the bound port.
  Gate gate{"", {}, ""};
  NodeServices nodes;
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  asio::steady_timer acceptRetry{io};
  // Not owners: sessions live by the shared_ptr in their pending handlers, and each takes itself
  // out in its destructor.
  std::set<Closable*> open;
  int connections = 0;
  bool stopping = false;
};

// Counts a connection for as long as it lives.
class Slot {
 public:
  explicit Slot(Server& s) : s_(s) { ++s_.connections; }
  ~Slot() { --s_.connections; }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  Server& s_;
};

// Asking fails when the peer has already gone; such connections all go by the name "unknown", in
// the log and for login slots alike.
std::string PeerAddress(const tcp::socket& socket) {
  boost::system::error_code ec;
  tcp::endpoint peer = socket.remote_endpoint(ec);
  return ec ? "unknown" : peer.address().to_string();
}

// A page's WebSocket: the node list (node 0) or one node's screen and keys.
class WsSession final : public std::enable_shared_from_this<WsSession>, public Viewer, public Closable {
 public:
  WsSession(Server& s, tcp::socket socket, std::string address, int node)
      : server_(s), slot_(s), ws_(std::move(socket)), address_(std::move(address)), node_(node) {
    server_.open.insert(this);
  }
  // Leaves first, so that the node services do not keep a pointer to a dead viewer; this does
  // nothing if the session has left already.
  ~WsSession() override {
    Leave();
    server_.open.erase(this);
  }

  void Start(Request request) {
    request_ = std::move(request);
    boost::system::error_code ignored;
    // A small kernel buffer keeps old screens from queueing there for a slow page. What does not
    // fit waits in frame_, where a newer screen can still replace it.
    beast::get_lowest_layer(ws_).socket().set_option(asio::socket_base::send_buffer_size(kSendBuffer), ignored);
    // The WebSocket stream has its own timeouts, set below; the TCP stream's deadline left running
    // would cut a healthy connection.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = std::chrono::seconds(kHeaderSeconds);
    timeout.idle_timeout = std::chrono::seconds(kIdleSeconds);
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    websocket::permessage_deflate deflate;
    deflate.server_enable = false;
    deflate.client_enable = false;
    ws_.set_option(deflate);
    // A longer message fails the read, which ends the session's viewing through Leave.
    ws_.read_message_max(kMostMessageBytes);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& r) { Secure(r); }));
    auto self = shared_from_this();
    ws_.async_accept(request_, [self](beast::error_code ec) { self->Accepted(ec); });
  }

  void SendFrame(std::shared_ptr<const std::string> frame) override {
    frame_ = std::move(frame);
    Pump();
  }
  void SendText(const std::string& text) override {
    // For a page that does not keep up the oldest text is lost, so the latest state still arrives.
    if (texts_.size() >= kMostTexts) texts_.pop_front();
    texts_.push_back(text);
    Pump();
  }

  // closed_ goes first so that Pump starts no new write. Closing the socket makes the pending read
  // and write finish with an error, and their handlers then let go of the session.
  void Close() override {
    closed_ = true;
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    Leave();
  }

 private:
  void Accepted(beast::error_code ec) {
    // Returning without starting another operation drops the last reference held here; nothing was
    // joined, so there is nothing to leave.
    if (ec || closed_) return;
    // Set before joining: Pump sends nothing without it, so a text or screen handed over during
    // the join would otherwise sit until the next one.
    joined_ = true;
    if (node_ == 0) {
      server_.nodes.JoinList(this);
    } else {
      Log("viewer attach node " + std::to_string(node_) + " from " + address_);
      server_.nodes.JoinNode(node_, this);
    }
    Read();
  }

  // Each handler starts the next read, so one is pending while the page is connected. The list
  // page needs this too, though its messages are dropped: Beast handles pings, pongs and closes as
  // part of a read.
  void Read() {
    auto self = shared_from_this();
    ws_.async_read(in_, [self](beast::error_code ec, size_t) {
      if (ec) return self->Leave();
      std::string text = beast::buffers_to_string(self->in_.data());
      // The next read appends to the buffer, so an unconsumed message would turn up again in front
      // of the next.
      self->in_.consume(self->in_.size());
      if (self->ws_.got_text() && self->node_ > 0) self->Take(text);
      self->Read();
    });
  }

  // A viewer's keys count only between its Take and its Release. The flag belongs to this session,
  // so two viewers of one node can both hold the keyboard. A repeated Take is answered again but
  // not logged again.
  void Take(const std::string& text) {
    BrowserMessage m = ParseBrowserMessage(text);
    switch (m.kind) {
      case BrowserMessage::Kind::Take:
        if (!keyboard_) Log("viewer keyboard node " + std::to_string(node_) + " from " + address_);
        keyboard_ = true;
        SendText("{\"keyboard\":true}");
        return;
      case BrowserMessage::Kind::Release:
        keyboard_ = false;
        SendText("{\"keyboard\":false}");
        return;
      case BrowserMessage::Kind::Keys: {
        if (!keyboard_ || m.keys.empty()) return;
        // At most 32 keys a second, with a second's worth at once.
        int64_t now = NowNs();
        // Time earns allowance up to the cap: from 0, 250 ms gives 0.25 * 32 = 8 keys. Fractions
        // are kept, so 20 ms gives 0.64, which sends nothing yet but counts towards the next
        // message.
        allowance_ = std::min<double>(kKeysASecond, allowance_ + (now - refilled_) * 1e-9 * kKeysASecond);
        refilled_ = now;
        size_t n = std::min(m.keys.size(), static_cast<size_t>(allowance_));
        allowance_ -= static_cast<double>(n);
        // The first n keys go on and the rest are dropped, not queued. With 8.5 allowed and 10
        // keys, 8 are sent, 2 are lost and 0.5 remains.
        m.keys.resize(n);
        if (n) server_.nodes.SendKeys(node_, m.keys);
        return;
      }
      case BrowserMessage::Kind::Bad:
        return;
    }
  }

  // One write at a time: the state texts in order, then the newest screen.
  void Pump() {
    // Beast permits one write at a time. A call during a write just returns, because the write's
    // handler calls Pump again and finds what was queued meanwhile.
    if (writing_ || closed_ || !joined_) return;
    if (!texts_.empty()) {
      // The write refers to these bytes without copying them, so out_ holds them until its handler
      // runs, whatever happens to texts_ and frame_.
      out_ = std::make_shared<const std::string>(std::move(texts_.front()));
      texts_.pop_front();
      ws_.text(true);
    } else if (frame_) {
      out_ = std::move(frame_);
      frame_.reset();
      ws_.binary(true);
    } else {
      return;
    }
    writing_ = true;
    auto self = shared_from_this();
    ws_.async_write(asio::buffer(*out_), [self](beast::error_code ec, size_t) {
      self->writing_ = false;
      self->out_.reset();
      if (ec) return self->Leave();
      self->Pump();
    });
  }

  // Reached from a failed read or write, from Close and from the destructor, so only the first
  // call after joining acts. The flags change before the node services are called, so anything
  // they send back stops at Pump's first check; in the destructor shared_from_this would throw.
  void Leave() {
    if (!joined_) return;
    joined_ = false;
    closed_ = true;
    if (node_ == 0) {
      server_.nodes.LeaveList(this);
    } else {
      server_.nodes.LeaveNode(node_, this);
      Log("viewer detach node " + std::to_string(node_) + " from " + address_);
    }
  }

  Server& server_;
  Slot slot_;
  websocket::stream<beast::tcp_stream> ws_;
  std::string address_;
  int node_;
  Request request_;
  beast::flat_buffer in_;
  std::deque<std::string> texts_;
  std::shared_ptr<const std::string> frame_;
  std::shared_ptr<const std::string> out_;
  bool writing_ = false;
  bool joined_ = false;
  bool closed_ = false;
  bool keyboard_ = false;
  // Starts full, so a new page can send a second's worth of keys at once.
  double allowance_ = kKeysASecond;
  int64_t refilled_ = NowNs();
};

// Serves one request at a time: Read, Got, Handle, Send, then Read again or Drain. A login waits
// on the timer between Handle and Send. Each pending handler holds a shared_ptr, and the session
// ends when none is left.
class HttpSession final : public std::enable_shared_from_this<HttpSession>, public Closable {
 public:
  HttpSession(Server& s, tcp::socket socket)
      : server_(s),
        slot_(s),
        address_(PeerAddress(socket)),
        stream_(std::move(socket)),
        buffer_(kMostHeaderBytes + kMostBodyBytes),
        timer_(s.io) {
    server_.open.insert(this);
  }
  ~HttpSession() override { server_.open.erase(this); }

  void Start() { Read(); }

  // Cancelling the timer gives a waiting login an error, so After drops its step instead of
  // answering on a closed stream.
  void Close() override {
    timer_.cancel();
    stream_.close();
  }

 private:
  void Read() {
    // A parser takes a single message, so each request gets a new one; buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kMostHeaderBytes);
    parser_->body_limit(kMostBodyBytes);
    // One deadline for the whole request, including the quiet time before it on a kept connection;
    // once it passes, the read fails and Got closes without an answer.
    stream_.expires_after(std::chrono::seconds(kHeaderSeconds));
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, *parser_, [self](beast::error_code ec, size_t) { self->Got(ec); });
  }

  void Got(beast::error_code ec) {
    // The browser closed cleanly between two requests; this is the usual end of a kept connection.
    if (ec == http::error::end_of_stream) return Drain();
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
      return Send(Refusal(http::status::request_header_fields_too_large, "the request's header is too large"), false);
    if (ec == http::error::body_limit)
      return Send(Refusal(http::status::payload_too_large, "the request's body is too large"), false);
    if (ec) return Close();
    Handle(parser_->release());
  }

  // The order of the checks matters: Host before all else, then WebSockets, then what is served
  // without a cookie (the login, its page and files, the token link), and below the cookie check
  // everything else.
  void Handle(Request request) {
    Gate& gate = server_.gate;
    bool keepAlive = request.keep_alive();
    if (!gate.HostAllowed(request[http::field::host]))
      return Send(Refusal(http::status::misdirected_request, "this server does not answer to that Host"), false);
    std::string_view target = request.target();
    // Without a '?' find gives npos and the whole target is the path. "/?token=abc" gives "/" and
    // "token=abc". Both are views into request, so they must not be used once it is moved into a
    // WsSession.
    std::string_view path = target.substr(0, target.find('?'));
    std::string_view query = path.size() < target.size() ? target.substr(path.size() + 1) : std::string_view();
    bool cookie = gate.CookieValid(request[http::field::cookie]);
    if (websocket::is_upgrade(request)) {
      // Browsers do not hold WebSockets to the same-origin rule, so the server has to compare the
      // Origin itself.
      if (!gate.OriginAllowed(request[http::field::origin]))
        return Send(Refusal(http::status::forbidden, "a WebSocket from a foreign page"), false);
      if (!cookie) return Send(Refusal(http::status::unauthorized, "log in first"), false);
      // 0 stands for the list in WsSession, so any other path that yields 0 has to be refused
      // here.
      int node = NodeIn(path, "/ws/node/");
      if (path != "/ws/list" && node == 0) return Send(Refusal(http::status::not_found, "no such page"), false);
      stream_.expires_never();
      // The socket changes owner. This session starts nothing more and goes when the handler
      // returns; until then the connection holds two slots.
      auto ws = std::make_shared<WsSession>(server_, stream_.release_socket(), address_, node);
      ws->Start(std::move(request));
      return;
    }
    if (request.method() == http::verb::post && path == "/login") return Login(request);
    if (request.method() != http::verb::get)
      return Send(Refusal(http::status::method_not_allowed, "not a method of this server"), keepAlive);
    if (path == "/login") return Send(LoginPage(http::status::ok, false), keepAlive);
    if (path == "/login.js" || path == "/login.css") return Send(File(path.substr(1)), keepAlive);
    bool found = false;
    std::string token = FormValue(query, "token", &found);
    if (path == "/" && found) {
      if (!gate.TokenMatches(token)) return Send(LoginPage(http::status::unauthorized, true), keepAlive);
      // With a password the login page asks for it, the token taken along.
      if (gate.NeedsPassword()) return Send(LoginPage(http::status::ok, false), keepAlive);
      return Send(LoggedIn(), keepAlive);
    }
    if (!cookie) return Send(NotLoggedIn(), keepAlive);
    if (path == "/") return Send(File("index.html"), keepAlive);
    if (NodeIn(path, "/node/")) return Send(File("node.html"), keepAlive);
    if (path == "/font") {
      const auto& font = server_.config.font;
      return Send(Make(http::status::ok, "application/octet-stream", std::string(font.begin(), font.end())),
                  keepAlive);
    }
    // One-part names such as "/node.js" are looked up in the pages held in memory; the path never
    // becomes a file name on disk.
    if (path.find('/', 1) == std::string_view::npos && path.size() > 1 && server_.config.pages.count(std::string(path.substr(1))))
      return Send(File(path.substr(1)), keepAlive);
    Send(Refusal(http::status::not_found, "no such page"), keepAlive);
  }

  // The token and the password are looked at in this address's next login
  // slot; a failure is answered a second after it.
  void Login(const Request& request) {
    Gate& gate = server_.gate;
    std::string_view origin = request[http::field::origin];
    if (!origin.empty() && !gate.OriginAllowed(origin))
      return Send(Refusal(http::status::forbidden, "a login from a foreign page"), false);
    std::string token = FormValue(request.body(), "token");
    std::string password = FormValue(request.body(), "password");
    bool keepAlive = request.keep_alive();
    int64_t now = NowNs();
    int64_t slot = gate.LoginSlot(address_, now);
    // The strings are copied because the request is gone by the time the step runs. No read or
    // write is pending during the wait, so the stream's deadline does not cut it short.
    After(slot - now, [this, token, password, keepAlive] {
      if (server_.gate.LoginMatches(token, password)) return Send(LoggedIn(), keepAlive);
      Log("failed login from " + address_);
      After(Gate::kLoginPaceNs, [this, keepAlive] { Send(LoginPage(http::status::unauthorized, true), keepAlive); });
    });
  }

  // There is one timer, and setting it again cancels a wait still pending, so only one step can be
  // waiting at a time. The handler's self keeps the session alive, which is why steps may capture
  // a bare this. A time already past counts as 0.
  void After(int64_t ns, std::function<void()> then) {
    auto self = shared_from_this();
    timer_.expires_after(std::chrono::nanoseconds(std::max<int64_t>(ns, 0)));
    timer_.async_wait([self, then](boost::system::error_code ec) {
      if (!ec) then();
    });
  }

  // The 303 makes the browser fetch "/" with GET, after a posted form as after a token link, so
  // the token leaves the address bar. Without an expiry the cookie lasts for the browser's
  // session.
  Response LoggedIn() {
    Response r = Make(http::status::see_other, "text/plain; charset=utf-8", "logged in\n");
    r.set(http::field::location, "/");
    r.set(http::field::set_cookie,
          std::string(Gate::kCookie) + "=" + server_.gate.NewCookie() + "; Path=/; HttpOnly; SameSite=Strict");
    return r;
  }

  Response NotLoggedIn() {
    return Make(http::status::unauthorized, "text/html; charset=utf-8",
                "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>vyx-web</title>"
                "<link rel=\"stylesheet\" href=\"/login.css\"></head><body><main><h1>vyx-web</h1>"
                "<p>Not logged in. <a href=\"/login\">Log in</a> with the access token.</p></main></body></html>\n");
  }

  Response LoginPage(http::status status, bool failed) {
    Response r = File("login.html");
    std::string& body = r.body();
    auto replace = [&body](const std::string& marker, const std::string& with) {
      // Searches from the start after each replacement, so the new text must not contain the
      // marker or the loop would not end.
      for (size_t at; (at = body.find(marker)) != std::string::npos;) body.replace(at, marker.size(), with);
    };
    replace("@PASSWORD@", server_.gate.NeedsPassword() ? "yes" : "no");
    replace("@FAILED@", failed ? "yes" : "no");
    // The body's length has changed, by 8 bytes for each "@PASSWORD@" that became "no", so
    // Content-Length is computed again.
    r.prepare_payload();
    r.result(status);
    return r;
  }

  Response File(std::string_view name) {
    auto it = server_.config.pages.find(std::string(name));
    if (it == server_.config.pages.end()) return Refusal(http::status::not_found, "no such page");
    return Make(http::status::ok, it->second.type, it->second.body);
  }

  void Send(Response response, bool keepAlive) {
    response.keep_alive(keepAlive);
    // The write keeps a reference to the message, so the handler shares ownership of it until the
    // write is done.
    auto shared = std::make_shared<Response>(std::move(response));
    auto self = shared_from_this();
    stream_.expires_after(std::chrono::seconds(kHeaderSeconds));
    http::async_write(stream_, *shared, [self, shared](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      if (!shared->keep_alive()) return self->Drain();
      self->Read();
    });
  }

  // Ending a connection: the rest of what the browser sent is read and
  // dropped first (a bounded amount, for a bounded time), so closing with
  // it unread does not reset the connection before the answer is read.
  void Drain() {
    boost::system::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // Set once and not renewed in DrainSome, so a browser that keeps sending a little at a time
    // cannot prolong it.
    stream_.expires_after(std::chrono::seconds(2));
    DrainSome();
  }
  void DrainSome() {
    auto self = shared_from_this();
    stream_.async_read_some(asio::buffer(scratch_), [self](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kMostDrained) return self->Close();
      self->DrainSome();
    });
  }

  Server& server_;
  Slot slot_;
  std::string address_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  asio::steady_timer timer_;
  char scratch_[4096];
  size_t drained_ = 0;
};

// Each accept starts the next, except when stopping, so that io.run() can run out of work.
void Accept(Server& s) {
  s.acceptor.async_accept([&s](boost::system::error_code ec, tcp::socket socket) {
    if (s.stopping) return;
    if (ec) {
      // Out of descriptors: try again shortly rather than spin.
      s.acceptRetry.expires_after(std::chrono::milliseconds(kAcceptRetryMs));
      s.acceptRetry.async_wait([&s](boost::system::error_code ec) {
        if (!ec) Accept(s);
      });
      return;
    }
    // Pages and WebSockets count alike. With 64 alive the next connection is closed without an
    // answer.
    if (s.connections >= kMostConnections) {
      boost::system::error_code ignored;
      socket.close(ignored);
    } else {
      // The read that Start begins takes over ownership; the pointer made here is gone after this
      // line.
      std::make_shared<HttpSession>(s, std::move(socket))->Start();
    }
    Accept(s);
  });
}

void Stop(Server& s) {
  s.stopping = true;
  boost::system::error_code ignored;
  s.acceptor.close(ignored);
  s.acceptRetry.cancel();
  s.signals.cancel(ignored);
  // The sessions closed below still call LeaveList or LeaveNode, so both must work after the node
  // services have stopped.
  s.nodes.Stop();
  // Closing may end sessions, which leave the set.
  std::vector<Closable*> open(s.open.begin(), s.open.end());
  // The copy may hold pointers to sessions an earlier Close has ended; looking each up in the set
  // first avoids touching those.
  for (Closable* c : open)
    if (s.open.count(c)) c->Close();
}

}  // namespace

std::string HostName(const std::string& address, uint16_t port) {
  bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// Accepts literal addresses only and looks no name up, so "localhost" is not one.
bool IsAddress(const std::string& address) {
  boost::system::error_code ec;
  asio::ip::make_address(address, ec);
  return !ec;
}

bool IsLoopback(const std::string& address) {
  boost::system::error_code ec;
  asio::ip::address a = asio::ip::make_address(address, ec);
  return !ec && a.is_loopback();
}

bool RunningAsRoot() { return geteuid() == 0; }

void ShowUrlOnTerminal(const std::string& url) {
  if (!isatty(STDOUT_FILENO)) return;
  std::printf("Open %s\n", url.c_str());
  std::fflush(stdout);
}

std::string Serve(const ServerConfig& config, const std::function<std::string(const std::string& url)>& listening) {
  std::signal(SIGPIPE, SIG_IGN);
  Server s(config);
  boost::system::error_code ec;
  asio::ip::address address = asio::ip::make_address(config.address, ec);
  if (ec) return config.address + " is not an IP address";
  tcp::endpoint endpoint(address, config.port);
  s.acceptor.open(endpoint.protocol(), ec);
  // Lets a restarted server bind while connections of the last run linger in TIME_WAIT; it has to
  // come before bind. Each step runs only if those before it succeeded, so ec keeps the first
  // failure.
  if (!ec) s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return HostName(config.address, config.port) + ": " + ec.message();
  // Port 0 in the config lets the host choose, so the real number is read back before the names
  // and the URL are made from it.
  uint16_t port = s.acceptor.local_endpoint().port();
  // The configured address stays first: hosts[0] makes the URL below.
  std::vector<std::string> hosts = {HostName(config.address, port), "localhost:" + std::to_string(port)};
  hosts.insert(hosts.end(), config.allowHosts.begin(), config.allowHosts.end());
  s.gate = Gate(NewSecret(), hosts, config.passwordHash);
  s.signals.add(SIGTERM);
  s.signals.add(SIGINT);
  s.signals.async_wait([&s](boost::system::error_code ec, int signal) {
    if (ec) return;
    Log(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
    Stop(s);
  });
  // The socket already listens, so a browser that opens the URL at once waits in the kernel's
  // queue until Accept.
  std::string refused = listening("http://" + hosts[0] + "/?token=" + s.gate.token());
  if (!refused.empty()) return refused;
  // Logged without the token, unlike the URL passed to listening.
  Log("serving on http://" + hosts[0] + "/");
  Accept(s);
  // Returns when no operation is pending, which comes about after Stop has closed or cancelled
  // them and their handlers have run.
  s.io.run();
  return "";
}

}  // namespace pc::web
