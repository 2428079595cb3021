// Test seams of the serial driver: a fresh driver and a small poll budget.
#include "serial/driver.h"
#include "serial/driver_state.h"

using serial_detail::driverState;

void ResetSerialDriverForTest() { driverState = serial_detail::DriverState{}; }

void SetPollBudgetForTest(uint16_t high, uint16_t low) {
  driverState.budgetResetHigh = high ? high : 1;
  driverState.budgetResetLow = low ? low : 1;
}
