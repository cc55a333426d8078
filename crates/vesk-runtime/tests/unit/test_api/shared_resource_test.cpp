// Shared resources through the test executor: made once, kept until the run
// ends, and a failure to make one repeated to every test that asks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vesk/test.hpp>

#include "rt/shared_resources.hpp"
#include "test_runner/run/test_executor.hpp"

namespace vesk::test_runner {
namespace {

int made = 0;
int destroyed = 0;

struct Counted {
  Counted() { ++made; }
  ~Counted() { ++destroyed; }
  int value = 7;
};

int attempts = 0;

struct Refused {
  Refused() {
    ++attempts;
    throw std::runtime_error("no device");
  }
};

TestStatus asks_for_counted() {
  if (vesk::shared<Counted>().value != 7) return "wrong value";
  return std::nullopt;
}

TestStatus asks_for_refused() {
  vesk::shared<Refused>();
  return std::nullopt;
}

CompletedTest run(TestBody body) {
  TestEntry entry;
  entry.name = "shared::asks";
  entry.body = body;
  return execute_test(entry, ExecutionSettings{});
}

TEST(SharedResource, IsMadeOnceAndDestroyedWhenTheRunEnds) {
  EXPECT_EQ(run(&asks_for_counted).outcome.kind, OutcomeKind::passed);
  EXPECT_EQ(run(&asks_for_counted).outcome.kind, OutcomeKind::passed);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(destroyed, 0);
  rt::destroy_shared_resources();
  EXPECT_EQ(destroyed, 1);
}

// The exception is reported where the first test asked; every later test
// gets the same report, and the constructor is not tried again.
TEST(SharedResource, AFailureToMakeItFailsEveryTestThatAsks) {
  const CompletedTest first = run(&asks_for_refused);
  const CompletedTest second = run(&asks_for_refused);
  EXPECT_EQ(attempts, 1);
  for (const CompletedTest* result : {&first, &second}) {
    EXPECT_EQ(result->outcome.kind, OutcomeKind::failed);
    EXPECT_EQ(result->failure_message,
              "uncaught exception of type `std::runtime_error`: no device");
  }
  const std::string place = "shared_resource_test.cpp:39:";
  EXPECT_NE(first.captured_output.find(place), std::string::npos) << first.captured_output;
  EXPECT_NE(second.captured_output.find(place), std::string::npos) << second.captured_output;
}

}  // namespace
}  // namespace vesk::test_runner
