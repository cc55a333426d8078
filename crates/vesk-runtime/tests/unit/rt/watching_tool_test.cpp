// Reading the tracer from the kernel's status text of a process.
#include "rt/crash/watching_tool.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vesk::rt {
namespace {

TEST(WatchingToolTest, TracerIsReadFromItsOwnLineOnly) {
  struct Case {
    std::string_view status;
    long tracer;
  };
  const Case cases[] = {
      {"Name:\tprog\nState:\tR (running)\nTracerPid:\t0\nUid:\t1000\n", 0},
      {"Name:\tprog\nTracerPid:\t4242\nUid:\t1000\n", 4242},
      {"Name:\tprog\nTracerPid:\t17", 17},            // last line, no line feed
      {"Name:\tTracerPid:\t99\nTracerPid:\t0\n", 0},  // the key begins the line
      {"Name:\tprog\nUid:\t1000\n", 0},               // no such line
      {"TracerPid:\t12x\n", 0},                       // not a number
      {"TracerPid:\t\n", 0},
      {"TracerPid:\t-5\n", 0},
      {"TracerPid:\t99999999999999999999999\n", 0},  // out of range
  };
  for (const Case& c : cases) EXPECT_EQ(tracer_in_status(c.status), c.tracer) << c.status;
}

}  // namespace
}  // namespace vesk::rt
