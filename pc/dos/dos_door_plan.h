// How a DOS program's run is laid out: the emulator, the drives, the DOS
// paths and the port, and the files written for it. Internal to pc/.
#pragma once

#include <string>
#include <vector>

namespace pc::dos {

struct DoorDrive {
  char letter;
  std::string root;  // the host directory
};

struct DoorPlan {
  std::string emulator;   // the host path of the emulator
  std::string sysopConf;  // VYX_DOSBOX_CONF, or empty
  std::vector<DoorDrive> drives;
  char helper = 0;        // the letter of VYX's own files
  std::string program;    // C:\DOORS\GAME.EXE
  std::string start;      // C:\DOORS
  std::string tail;       // the command tail without its leading blank
  int port = 1;           // the program's COM port, 1-4
};

// The longest command tail a DOS program holds.
constexpr size_t kDoorTailMax = 126;

// What stops a run before the emulator starts.
enum class PlanResult { Ok, Warn, TailTooLong };

// Lays out the run of the program at host (argv as the DOS line gave it) on
// COM port com (0: the local console). Warn: *why says in one line why it
// cannot run.
PlanResult PlanDoor(const std::string& host, char* const argv[], int com, DoorPlan* plan, std::string* why);

// True for a DOS 8.3 name as the emulator shows a host name unchanged.
bool IsShortName(const std::string& name);

// The DOS path of a host path on the drives, or "" when it is on none (or
// a component is no 8.3 name: *longName then names it).
std::string DosPathOn(const std::vector<DoorDrive>& drives, const std::string& host, std::string* longName);

// The emulator's settings for the run, VYX's own, read after the sysop's:
// the private directory holds the helper files, the link is 127.0.0.1:port.
std::string DoorConfig(const DoorPlan& plan, const std::string& directory, int listenPort);

// PROGRAM.TXT: the program, the starting directory, the tail, the port.
std::string ProgramText(const DoorPlan& plan);

// The sysop's settings without their start-up commands, so that nothing
// but VYX's own drives is ever mounted.
std::string WithoutAutoexec(const std::string& conf);

}  // namespace pc::dos
