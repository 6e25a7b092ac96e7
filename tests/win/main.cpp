// Entry point of win-tests.exe: GoogleTest, plus a listener that ends every
// program a test started and left running, so one failed test cannot leave a
// window behind that confuses the next.
#include <gtest/gtest.h>

#include "robot.h"

namespace {

struct EndProgramsAfterEachTest : testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { EndStartedPrograms(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new EndProgramsAfterEachTest);
  return RUN_ALL_TESTS();
}
