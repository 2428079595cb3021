// vyx-web's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace web {

struct Options {
  std::string address = "127.0.0.1";
  uint16_t port = 0;
  std::vector<std::string> allowHosts;
  std::string passwordFile;
};

// "" when the words are a command line of vyx-web, else why not.
std::string ParseOptions(const std::vector<std::string>& words, Options* options);

}  // namespace web
