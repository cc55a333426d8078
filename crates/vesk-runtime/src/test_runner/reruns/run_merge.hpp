// One result for a test that ran more than once, and the notes that say how
// its runs went.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/model/outcome.hpp"

namespace vesk::test_runner {

/// A retried test's result: the last run decides it. Its output is every
/// run's output in the order they ran, and the failed runs before the last
/// are kept for the report files.
CompletedTest merge_retried(std::vector<CompletedTest> failed, CompletedTest last);

/// A repeated test's result from `decided`, its first failed run when
/// `failed` runs of `runs` failed (its output then ends with their count),
/// else its passing run that took longest.
CompletedTest merge_repeated(CompletedTest decided, std::size_t failed, std::size_t runs);

/// "note: NAME failed K of N runs", with "; it passed alone: it may share
/// state with A, B" when `beside` names the tests that ran beside a failed
/// run and the run that passed ran alone; a line of its own.
std::string flaky_note(std::string_view name, std::size_t failed, std::size_t runs,
                       const std::vector<std::string_view>& beside);

/// "note: failed K of N runs", a line of its own.
std::string repeat_note(std::size_t failed, std::size_t runs);

}  // namespace vesk::test_runner
