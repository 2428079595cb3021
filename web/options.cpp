// --listen ADDRESS:PORT (an IPv6 address in brackets), --allow-host NAME
// (any number of times), --password-file FILE; each also as --NAME=VALUE.
#include "web/options.h"

#include <algorithm>

namespace web {
namespace {

// Walks the words once, splitting each option into name and value, and stores values straight into
// the caller's Options. Listen cuts address and port apart, and Port checks the number. The first
// refusal ends the walk with its text, but values stored by earlier words stay.
bool Port(const std::string& digits, uint16_t* port) {
  if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return false;
  // At most five digits get here, so stoi sees 99999 at the highest and cannot throw.
  int n = std::stoi(digits);
  if (n > 65535) return false;
  *port = static_cast<uint16_t>(n);
  return true;
}

std::string Listen(const std::string& value, Options* o) {
  // The last colon separates the port, since an IPv6 address has colons of its own: [::1]:8080
  // gives [::1] and 8080.
  size_t colon = value.rfind(':');
  if (colon == std::string::npos) return "--listen wants ADDRESS:PORT, not " + value;
  std::string address = value.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  if (address.empty() || !Port(value.substr(colon + 1), &o->port))
    return "--listen wants ADDRESS:PORT, not " + value;
  o->address = address;
  return "";
}

}  // namespace

std::string ParseOptions(const std::vector<std::string>& words, Options* o) {
  for (size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    std::string value;
    size_t equals = word.find('=');
    if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = word.substr(equals + 1);
      word = word.substr(0, equals);
    } else if (word == "--listen" || word == "--allow-host" || word == "--password-file") {
      if (i + 1 == words.size()) return word + " wants a value";
      // Takes the next word whatever it looks like and steps past it: in "--listen --allow-host"
      // the second word becomes the value, which Listen refuses for want of a colon.
      value = words[++i];
    } else {
      return "unknown argument " + word;
    }
    if (word == "--listen") {
      std::string why = Listen(value, o);
      if (!why.empty()) return why;
    } else if (word == "--allow-host") {
      if (value.empty()) return "--allow-host wants a name";
      o->allowHosts.push_back(value);
    } else if (word == "--password-file") {
      if (value.empty()) return "--password-file wants a file";
      o->passwordFile = value;
    } else {
      // Reached by an unknown name in the '=' form, such as --verbose=1.
      return "unknown argument " + word;
    }
  }
  return "";
}

}  // namespace web
