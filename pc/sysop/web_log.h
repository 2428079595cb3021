// vyx-web's own log: each line on standard error and in the system log
// (ident vyx-web), so a sysop sees who watched which node from where.
#pragma once

#include <string>

namespace pc::web {

void OpenLog();
void Log(const std::string& line);

}  // namespace pc::web
