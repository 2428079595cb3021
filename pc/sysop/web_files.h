// vyx-web's files: its pages, installed with the package (or beside the
// program in a build folder), and the file web.token in the run directory
// that holds the URL to open.
#pragma once

#include <map>
#include <string>

#include "pc/sysop/web_server.h"

namespace pc::web {

// The pages' folder: web-pages beside the program when there is one (a
// build folder), else the installed one.
std::string PagesFolder();
// Reads every page of vyx-web from the folder; "" or why not.
std::string LoadPages(const std::string& folder, std::map<std::string, Page>* pages);

// web.token in the run directory, mode 0600, replaced whole.
std::string TokenPath(const std::string& runDir);
std::string WriteTokenFile(const std::string& runDir, const std::string& url);
void RemoveTokenFile(const std::string& runDir);

}  // namespace pc::web
