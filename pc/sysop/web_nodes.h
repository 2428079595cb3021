// What vyx-web watches for its pages: the node list (each live session's
// description and each node's last end) and each node's screen, through the
// sessions' monitor sockets as a monitor of this user. One attached
// connection a node is shared by all of its viewers: opened at the first,
// closed after the last.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pc::web {

// A page's WebSocket, as the node services see it.
class Viewer {
 public:
  virtual ~Viewer() = default;
  // A screen, the monitor's message as it came; one not yet sent is
  // replaced by a newer one.
  virtual void SendFrame(std::shared_ptr<const std::string> frame) = 0;
  // A JSON text: a node's state, the list.
  virtual void SendText(const std::string& text) = 0;
};

// A JSON string of a text from a session, its bytes above 127 taken as CP437.
std::string JsonString(const std::string& text);

class NodeWatch;
class NodeQueries;

class NodeServices {
 public:
  static constexpr int kListIntervalMs = 2000;
  static constexpr int kRetryMs = 5000;
  static constexpr int kAnswerMs = 5000;

  NodeServices(boost::asio::io_context& io, std::string dir);
  ~NodeServices();

  void JoinList(Viewer* viewer);
  void LeaveList(Viewer* viewer);
  void JoinNode(int node, Viewer* viewer);
  void LeaveNode(int node, Viewer* viewer);
  // BIOS key codes for the session's keyboard; while its socket has no room
  // they wait, in order (a bounded number).
  void SendKeys(int node, const std::vector<uint16_t>& keys);
  // Every connection closed, every timer stopped.
  void Stop();

 private:
  boost::asio::io_context& io_;
  std::string dir_;
  std::shared_ptr<NodeQueries> list_;
  std::map<int, std::shared_ptr<NodeWatch>> watches_;
};

}  // namespace pc::web
