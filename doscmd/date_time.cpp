// DATE and TIME: they show the DOS clock and take the answer, but never set
// the host's clock, which belongs to the system, not to a caller.
#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "pc/dos/dos.h"

namespace doscmd {
namespace {

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

// With a new date or time on the line, DOS would set it silently; here it is
// taken and dropped.
int CmdDate(const Args& args) {
  if (!args.words.empty()) return 0;
  pc::dos::DateTime now = pc::dos::Now();
  OutFormat("Current date is %s %02d-%02d-%04d\r\n", kDays[now.weekday % 7], now.month, now.day, now.year);
  Out("Enter new date (mm-dd-yy): ");
  std::string answer;
  InLine(&answer);
  return 0;
}

int CmdTime(const Args& args) {
  if (!args.words.empty()) return 0;
  pc::dos::DateTime now = pc::dos::Now();
  int hour = now.hour % 12 == 0 ? 12 : now.hour % 12;
  OutFormat("Current time is %2d:%02d:%02d.%02d%c\r\n", hour, now.minute, now.second, now.hundredths,
            now.hour < 12 ? 'a' : 'p');
  Out("Enter new time: ");
  std::string answer;
  InLine(&answer);
  return 0;
}

}  // namespace doscmd
