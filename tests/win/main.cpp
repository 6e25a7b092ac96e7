// Entry point of win-tests.exe: GoogleTest, plus a listener that ends every
// program a test started and left running, so one failed test cannot leave a
// window behind that confuses the next. CTest runs one suite at a time
// (--gtest_filter=Suite.*): a filter that selects nothing means the program
// was built without that suite, which must not count as a pass.
#include <gtest/gtest.h>

#include <cstdio>

#include "robot.h"

namespace {

struct EndProgramsAfterEachTest : testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { EndStartedPrograms(); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new EndProgramsAfterEachTest);
  int result = RUN_ALL_TESTS();
  if (testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    std::fprintf(stderr, "win-tests: no test matches the filter (rebuild win-tests?)\n");
    return 1;
  }
  return result;
}
