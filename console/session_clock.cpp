// Session clock (placeholder: the time of day is real; waits come later).
#include "console/session_clock.h"

#include "pc/dos.h"

int32_t ClockToSeconds(const char* text) {
  auto pair = [&](int at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  return pair(0) * 3600 + pair(3) * 60 + pair(6);
}

int32_t SecondsOfDay() {
  char text[25];
  pc::dos::DateTimeText(text);
  return ClockToSeconds(text + 11);
}

int CheckTimeLimit() { return 0; }
int WaitKey() { return KEY_NOT_ACTIVE; }
int WaitKeyTimed(int) { return KEY_TIMER; }
int GetKey() { return 0; }
int GetKeyTimed(int) { return -1; }
void HookTimer() {}
void UnhookTimer() {}
void AddCountdown(Countdown*) {}
int RemoveCountdown(Countdown*) { return -1; }
void Delay(int) {}
