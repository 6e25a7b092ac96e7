// Which queued messages the pump lets through during a run, and which become
// the abort question. The loop itself runs only under Windows.
#include "ui_test_support.h"

namespace {

// One table row: a message number and lParam as the queue would deliver them, and the PumpAction
// that ClassifyPumpMessage must return for them; name only labels a failing row in the test
// output.
struct PumpCase {
  const char* name;
  UINT message;
  LPARAM lParam;
  PumpAction action;
};

// Mouse moves only keep the wait cursor. Key downs, left-button presses and clicks on the caption
// become the abort question, and so does a character whose lParam has its top bits set. A
// character with those bits clear is dropped, and everything else is dispatched.
const PumpCase PumpCases[] = {
    {"mouse move", 0x0200, 0, PUMP_WAIT_CURSOR},
    {"non-client mouse move", 0x00A0, 0, PUMP_WAIT_CURSOR},
    {"key down (any key)", 0x0100, 0x00010001, PUMP_ABORT_REQUEST},
    {"left button down", 0x0201, 0, PUMP_ABORT_REQUEST},
    {"left double click", 0x0203, 0, PUMP_ABORT_REQUEST},
    {"caption click", 0x00A1, 0, PUMP_ABORT_REQUEST},
    {"caption double click", 0x00A3, 0, PUMP_ABORT_REQUEST},
    {"character, transition bit set", 0x0102, (LPARAM)(intptr_t)(int32_t)0xC0000001, PUMP_ABORT_REQUEST},
    {"character, transition bit clear", 0x0102, 0x00000001, PUMP_DROP},
    {"key up", 0x0101, 0, PUMP_DISPATCH},
    {"system key down", 0x0104, 0, PUMP_DISPATCH},
    {"system character", 0x0106, 0, PUMP_DISPATCH},
    {"right button down", 0x0204, 0, PUMP_DISPATCH},
    {"middle button down", 0x0207, 0, PUMP_DISPATCH},
    {"left button up", 0x0202, 0, PUMP_DISPATCH},
    {"paint", 0x000F, 0, PUMP_DISPATCH},
    {"timer", 0x0113, 69, PUMP_DISPATCH},
};

TEST(UiPumpTest, MessageClassesTable) {
  for (const PumpCase& c : PumpCases) {
    EXPECT_EQ(ClassifyPumpMessage(c.message, c.lParam), c.action) << c.name;
  }
}

// The host build of PumpMessages returns 0, meaning no abort, whatever is queued.
TEST(UiPumpTest, HostPumpNeverAborts) { EXPECT_EQ(PumpMessages(), 0); }

}  // namespace
