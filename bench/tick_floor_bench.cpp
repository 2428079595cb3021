// The floor under an idle session's CPU time: a process that does nothing but
// wake at every timer tick (65536/1193182 s), as a waiting door must. Runs
// until killed; door_bench measures a crowd of them next to the sessions.
#include <poll.h>

#include <ctime>

int main() {
  timespec tick{0, 54925439};
  for (;;) ppoll(nullptr, 0, &tick, nullptr);
}
