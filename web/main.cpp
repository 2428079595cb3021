// vyx-web: the node list and each node's live screen in a browser, with the
// sysop's keys and chat, for the node sessions of this host. One process,
// in the foreground, as the BBS's user.
#include <cstdio>
#include <string>
#include <vector>

#include "pc/sysop/run_dir.h"
#include "pc/sysop/web_access.h"
#include "pc/sysop/web_files.h"
#include "pc/sysop/web_font.h"
#include "pc/sysop/web_log.h"
#include "pc/sysop/web_server.h"
#include "web/options.h"

namespace {

constexpr const char* kUsage =
    "usage: vyx-web [--listen ADDRESS:PORT] [--allow-host NAME]... [--password-file FILE]";

int Refuse(const std::string& why) {
  std::fprintf(stderr, "vyx-web: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  web::Options options;
  std::string why = web::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options);
  if (!why.empty()) {
    std::fprintf(stderr, "vyx-web: %s\n%s\n", why.c_str(), kUsage);
    return 2;
  }
  // Root would watch every user's sessions through a port any local user
  // reaches; the BBS's own user is enough.
  if (pc::web::RunningAsRoot()) return Refuse("will not run as root; run it as the user of the doors");
  pc::web::ServerConfig config;
  config.address = options.address;
  config.port = options.port;
  config.allowHosts = options.allowHosts;
  if (!pc::web::IsAddress(config.address)) return Refuse(config.address + " is not an IP address");
  if (!options.passwordFile.empty()) {
    why = pc::web::PasswordFileRefusal(options.passwordFile, &config.passwordHash);
    if (!why.empty()) return Refuse(why);
  } else if (!pc::web::IsLoopback(config.address)) {
    return Refuse("serving on " + config.address + " needs --password-file");
  }
  pc::rundir::RunDir dir = pc::rundir::Find(true);
  if (dir.path.empty())
    return Refuse(dir.why.empty() ? "the monitor is off (VYX_RUNDIR is empty)" : dir.why);
  config.runDir = dir.path;
  why = pc::web::LoadFont(pc::web::kDefaultFont, &config.font);
  if (!why.empty()) return Refuse(why);
  why = pc::web::LoadPages(pc::web::PagesFolder(), &config.pages);
  if (!why.empty()) return Refuse(why);

  pc::web::OpenLog();
  bool tokenWritten = false;
  why = pc::web::Serve(config, [&](const std::string& url) {
    std::string refused = pc::web::WriteTokenFile(config.runDir, url);
    if (!refused.empty()) return refused;
    tokenWritten = true;
    pc::web::ShowUrlOnTerminal(url);
    return std::string();
  });
  if (tokenWritten) pc::web::RemoveTokenFile(config.runDir);
  if (!why.empty()) return Refuse(why);
  pc::web::Log("stopped");
  return 0;
}
