// Session clock: the tick service, Delay, the time limit
// and inactivity watch, and the supervised key waits.
#pragma once

#include <cstdint>

enum KeyEvent : int {
  KEY_NO_CARRIER = -1,
  KEY_NOT_ACTIVE = -2,
  KEY_TIME_WARNING = -3,
  KEY_TIMEOUT = -4,
  KEY_TIMER = -5,
};

struct Countdown {
  int16_t mode;
  uint16_t count;
  uint16_t reload;
  volatile int16_t fired;
  Countdown* next;
};

int CheckTimeLimit();
int WaitKey();
int WaitKeyTimed(int seconds);
int GetKey();
int GetKeyTimed(int seconds);
void HookTimer();
void UnhookTimer();
void AddCountdown(Countdown* record);
int RemoveCountdown(Countdown* record);
void Delay(int seconds);
// A new test machine: the clock's state as at program start.
void ResetSessionClock();
