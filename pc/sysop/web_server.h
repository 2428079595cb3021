// vyx-web's HTTP and WebSocket server (Boost.Beast on one Asio event loop):
// the pages, the font, the login, and a WebSocket for the node list and for
// each node's screen and keys. Everything past the login page needs the
// session cookie; every request needs a Host this server answers to, and
// every WebSocket an Origin of one of those names.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pc::web {

struct Page {
  std::string type;  // its Content-Type
  std::string body;
};

struct ServerConfig {
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: the host picks one
  std::vector<std::string> allowHosts;
  std::string passwordHash;  // "" for none (loopback only)
  std::string runDir;
  // The pages by file name ("index.html", "node.js", ...).
  std::map<std::string, Page> pages;
  std::vector<uint8_t> font;
};

// The limits of what a browser may send or hold.
constexpr size_t kMostHeaderBytes = 8192;
constexpr size_t kMostBodyBytes = 4096;
constexpr int kHeaderSeconds = 10;
constexpr size_t kMostMessageBytes = 1024;
constexpr int kKeysASecond = 32;
constexpr int kMostConnections = 64;

// The address and port as a Host header names them ("127.0.0.1:8080",
// "[::1]:8080").
std::string HostName(const std::string& address, uint16_t port);

// Whether an address is an IP address, and one of loopback.
bool IsAddress(const std::string& address);
bool IsLoopback(const std::string& address);

// Whether the program runs as root (vyx-web refuses to).
bool RunningAsRoot();
// Writes the URL line to standard output when that is a terminal: the token
// is a secret, shown to the sysop, never to a log that standard output may be.
void ShowUrlOnTerminal(const std::string& url);

// Serves until SIGTERM or SIGINT (a peer gone mid-write is an error of that
// write, never SIGPIPE); listening(url) is called once bound, with
// the URL to open (its access token in it), and returns "" or why the server
// cannot go on. "" after a clean end, else why the server could not start.
std::string Serve(const ServerConfig& config, const std::function<std::string(const std::string& url)>& listening);

}  // namespace pc::web
