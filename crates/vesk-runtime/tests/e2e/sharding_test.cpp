// Sharded runs end to end: the shards of a split run every selected test
// exactly once between them, each shard's counts are right in every report
// format, and malformed shard variables stop the run before any test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "external_tools.hpp"
#include "process.hpp"
#include "runner_stderr.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;
using vesk::e2e::jq_raw;
using vesk::e2e::run;

// The table size that the tests ask of "vesk-runner-many" through VESK_MANY_TESTS. Some
// expectations below spell it out as 20, so change them together.
constexpr std::size_t many_count = 20;

// The total comes first, then the index, which counts from 0 and must stay below the total.
Invocation::Environment shard_env(std::size_t total, std::size_t index) {
  return {{"TEST_TOTAL_SHARDS", std::to_string(total)},
          {"TEST_SHARD_INDEX", std::to_string(index)},
          {"VESK_MANY_TESTS", std::to_string(many_count)},
          {"VESK_FIXTURE_SLEEP_MS", "1"}};
}

Completed run_json_shard(const std::string& program, std::vector<std::string> args,
                         Invocation::Environment env) {
  // The options go in front so that they are read as options whatever filters `args` holds. `args`
  // and `env` are copies, so the caller's values stay unchanged. Without shard variables in `env`
  // this is an ordinary, unsharded run.
  args.insert(args.begin(), {"-Z", "unstable-options", "--format", "json"});
  env["VESK_TEST_EXPERIMENTAL"] = "1";
  return run({program, args, env});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // Line ends are removed, and one at the very end adds no empty last line. Empty text gives no
  // lines.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// What a json run reported: "test NAME" per result, in report order, with
// the suite's "count N" first and "end RESULTS FILTERED_OUT" last.
std::vector<std::string> reported(const std::string& json) {
  // Start events of tests are dropped, so a test gives one line, when its result arrives. For the
  // suite, whatever is not its start is taken as its end, with passed, failed and ignored added
  // together. The names must not contain line ends, or `lines_of` would split them.
  return lines_of(jq_raw(R"jq(
      if .type == "suite" then
        if .event == "started" then "count \(.test_count)"
        else "end \(.passed + .failed + .ignored) \(.filtered_out)" end
      elif .event != "started" then "test \(.name)"
      else empty end)jq",
                         json));
}

// The names of the tests in what `reported` gave.
std::vector<std::string> names_in(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    // The suite's "count" and "end" lines do not have this prefix, which is what separates them
    // from results.
    if (line.starts_with("test ")) names.push_back(line.substr(5));
  }
  return names;
}

// How many of `count` selected tests shard `index` of `total` runs.
std::size_t share_of(std::size_t count, std::size_t total, std::size_t index) {
  // The remainder goes to the lowest indices: 20 tests in 3 shards give 6 each and 2 left over, so
  // 7, 7 and 6. With 25 shards the first 20 run one test and the last 5 none. `total` must not be
  // 0.
  return count / total + (index < count % total ? 1 : 0);
}

struct Split {
  std::string program;
  std::vector<std::string> args;
  // The entries in the program's whole table, before any filter. The filtered-out counts are
  // measured against this, not against the number selected.
  std::size_t table_size;
};

TEST(Sharding, ShardsRunEverySelectedTestExactlyOnce) {
  // The third row keeps 13 of the 17 entries: three lie outside "fixture::" and "weird" is
  // skipped. In the last row the fixed seed gives every shard process the same order to split.
  const std::vector<Split> splits = {
      {"vesk-runner-many", {"--test-threads=2"}, many_count},
      {"vesk-runner-fixture", {"--test-threads=3"}, 17},
      // Selection comes first; the shards split what it kept.
      {"vesk-runner-fixture", {"fixture::", "--skip", "weird", "--include-ignored"}, 17},
      {"vesk-runner-many", {"--shuffle-seed=7", "--test-threads=1"}, many_count},
  };
  for (const Split& split : splits) {
    // An unsharded run with the same arguments supplies the names that the shards must cover
    // together.
    const Completed whole = run_json_shard(
        split.program, split.args,
        {{"VESK_MANY_TESTS", std::to_string(many_count)}, {"VESK_FIXTURE_SLEEP_MS", "1"}});
    std::vector<std::string> selected = names_in(reported(whole.out));
    std::sort(selected.begin(), selected.end());
    // Without this check a selection of nothing would let the loops below pass without proving
    // anything.
    ASSERT_FALSE(selected.empty());

    // The last total is five more than there are tests, so five shards have nothing to run and
    // must still report "count 0" and a proper end.
    for (const std::size_t total :
         {std::size_t{1}, std::size_t{3}, std::size_t{7}, selected.size() + 5}) {
      std::map<std::string, int> runs;
      for (std::size_t index = 0; index < total; ++index) {
        const Completed shard = run_json_shard(split.program, split.args, shard_env(total, index));
        const std::string where = split.program + " shard " + std::to_string(index) + "/" +
                                  std::to_string(total) + " " + split.args[0];
        const std::vector<std::string> lines = reported(shard.out);
        const std::vector<std::string> names = names_in(lines);
        for (const std::string& name : names) ++runs[name];
        const std::size_t share = share_of(selected.size(), total, index);
        // The share plus the "count" and "end" lines. A mismatch ends the test here, before the
        // first and last lines are read.
        ASSERT_EQ(lines.size(), share + 2) << where;
        EXPECT_EQ(lines.front(), "count " + std::to_string(share)) << where;
        // Filtered out covers both what the filters dropped and what other shards run. In the
        // third split, shard 0 of 3 runs 5 of 13, so it reports 17 - 5 = 12.
        EXPECT_EQ(lines.back(),
                  "end " + std::to_string(share) + " " + std::to_string(split.table_size - share))
            << where;
      }
      std::vector<std::string> covered;
      for (const auto& [name, count] : runs) {
        EXPECT_EQ(count, 1) << name << " in " << total << " shards of " << split.program;
        covered.push_back(name);
      }
      // The map yields names in sorted order, the same order as `selected`, so this comparison
      // finds both missing and extra tests. Tests run twice are caught by the count above.
      EXPECT_EQ(covered, selected) << total << " shards of " << split.program;
    }
  }
}

// Three shards of 20 passing tests take 7, 7 and 6; the others are filtered out.
TEST(Sharding, EachShardCountsItsShareInEveryFormat) {
  for (std::size_t index = 0; index < 3; ++index) {
    const std::size_t share = share_of(many_count, 3, index);
    const std::string passed = std::to_string(share);
    const std::string filtered = std::to_string(many_count - share);
    // Stops before the elapsed time, which differs from run to run.
    const std::string summary = "test result: ok. " + passed + " passed; 0 failed; 0 ignored; " +
                                "0 measured; " + filtered + " filtered out; finished in ";
    for (const char* format : {"pretty", "terse"}) {
      const Completed done = run({"vesk-runner-many", {"--format", format}, shard_env(3, index)});
      EXPECT_NE(done.out.find("\nrunning " + passed + " tests\n"), std::string::npos) << format;
      EXPECT_NE(done.out.find(summary), std::string::npos) << format << "\n" << done.out;
      EXPECT_EQ(done.status, 0);
    }
    Invocation::Environment env = shard_env(3, index);
    env["VESK_TEST_EXPERIMENTAL"] = "1";
    const Completed junit =
        run({"vesk-runner-many", {"-Zunstable-options", "--format=junit"}, env});
    EXPECT_NE(junit.out.find("failures=\"0\" tests=\"" + passed + "\" skipped=\"0\" >"),
              std::string::npos)
        << junit.out;
    // The whole junit report is one line, with its only line end at the close.
    EXPECT_EQ(std::count(junit.out.begin(), junit.out.end(), '\n'), 1);
    std::size_t testcases = 0;
    // Counts the elements themselves, so the "tests" attribute cannot agree while entries are
    // missing. The search resumes one character past each match.
    for (std::size_t at = junit.out.find("<testcase "); at != std::string::npos;
         at = junit.out.find("<testcase ", at + 1)) {
      ++testcases;
    }
    EXPECT_EQ(testcases, share);
  }
}

TEST(Sharding, ListingIsNotSharded) {
  // A run of this shard would take 3 of the 20 tests, so the full count shows that the shard
  // variables did not affect the listing.
  const Completed done = run({"vesk-runner-many", {"--list"}, shard_env(7, 3)});
  EXPECT_NE(done.out.find("\n\n20 tests, 0 benchmarks\n"), std::string::npos) << done.out;
  EXPECT_EQ(done.status, 0);
}

TEST(Sharding, VariablesOfOtherRunnersAreNotRead) {
  const Completed done =
      run({"vesk-runner-many",
           {},
           {{"VESK_MANY_TESTS", "20"}, {"GTEST_TOTAL_SHARDS", "4"}, {"GTEST_SHARD_INDEX", "1"}}});
  // Had the GTEST_ variables been read, one shard of four would have passed 5 tests and filtered
  // out 15.
  EXPECT_NE(done.out.find("20 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out"),
            std::string::npos);
}

// This suite may itself run under a sharding engine: what it sets in its
// own environment must not reach the programs it runs.
TEST(Sharding, AnOuterShardedRunDoesNotReachTheProgramsUnderTest) {
  const vesk::e2e::TempDir directory;
  const std::string report = directory.path() + "/outer.xml";
  ASSERT_EQ(::setenv("TEST_TOTAL_SHARDS", "4", 1), 0);
  ASSERT_EQ(::setenv("TEST_SHARD_INDEX", "1", 1), 0);
  ASSERT_EQ(::setenv("XML_OUTPUT_FILE", report.c_str(), 1), 0);
  // Runs while the three variables are set in this process. They are removed right after it,
  // before the checks, so that later tests do not inherit them.
  const Completed done = run({"vesk-runner-many", {}, {{"VESK_MANY_TESTS", "20"}}});
  ::unsetenv("TEST_TOTAL_SHARDS");
  ::unsetenv("TEST_SHARD_INDEX");
  ::unsetenv("XML_OUTPUT_FILE");
  EXPECT_NE(done.out.find("20 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out"),
            std::string::npos)
      << done.out;
  // The program must not have picked up the outer report path and written its own results there.
  EXPECT_FALSE(std::filesystem::exists(report));
}

TEST(Sharding, MalformedVariablesStopTheRunBeforeAnyTest) {
  struct Refused {
    // An empty optional stands for a variable that is not set, which the first two rows need:
    // giving only one of the pair is an error.
    std::optional<std::string> total, index;
    std::string error;
  };
  // The last row is the boundary: with a total of 3 the valid indices are 0 to 2. Bad values are
  // quoted back in the message.
  const std::vector<Refused> cases = {
      {"3", std::nullopt, "error: TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not\n"},
      {std::nullopt, "0", "error: TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not\n"},
      {"0", "0", "error: TEST_TOTAL_SHARDS is `0`, should be a positive integer\n"},
      {"three", "0", "error: TEST_TOTAL_SHARDS is `three`, should be a positive integer\n"},
      {"3", "-1", "error: TEST_SHARD_INDEX is `-1`, should be a non-negative integer\n"},
      {"3", "3", "error: TEST_SHARD_INDEX is `3`, should be less than TEST_TOTAL_SHARDS (3)\n"},
  };
  for (const Refused& refused : cases) {
    const vesk::e2e::TempDir temp;
    const std::string& directory = temp.path();
    const Completed done = run({"vesk-runner-fixture",
                                {"--logfile", directory + "/log"},
                                {{"TEST_TOTAL_SHARDS", refused.total},
                                 {"TEST_SHARD_INDEX", refused.index},
                                 {"TEST_SHARD_STATUS_FILE", directory + "/status"},
                                 {"TEST_PREMATURE_EXIT_FILE", directory + "/premature"}}});
    EXPECT_EQ(done.out, "") << refused.error;
    // The warning comes first and has no line end, so the error text is joined straight to it.
    EXPECT_EQ(done.err, std::string(vesk::e2e::logfile_warning) + refused.error);
    EXPECT_EQ(done.status, 101);
    // Stopped before the log file, the status file or the marker was made.
    struct stat info {};
    for (const char* file : {"/log", "/status", "/premature"}) {
      // A nonzero result from stat means that the file is not there.
      EXPECT_NE(::stat((directory + file).c_str(), &info), 0) << file << " " << refused.error;
    }
  }
}

TEST(Sharding, StatusFileIsTouchedOnlyWhileSharding) {
  const vesk::e2e::TempDir directory;
  const std::string status = directory / "status";

  // Only the status file variable is set here, without a total or an index, so the run is not
  // sharded and must leave the path alone.
  const Completed plain =
      run({"vesk-runner-many", {}, {{"VESK_MANY_TESTS", "3"}, {"TEST_SHARD_STATUS_FILE", status}}});
  EXPECT_EQ(plain.status, 0);
  struct stat info {};
  EXPECT_NE(::stat(status.c_str(), &info), 0) << "created without sharding";

  Invocation::Environment env = shard_env(2, 1);
  env["TEST_SHARD_STATUS_FILE"] = status;
  ASSERT_EQ(run({"vesk-runner-many", {}, env}).status, 0);
  ASSERT_EQ(::stat(status.c_str(), &info), 0) << "not created while sharding";
  // The file's existence is the whole signal; nothing is written into it.
  EXPECT_EQ(info.st_size, 0);

  // An existing file gets a fresh modification time.
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, status.c_str(), old_times, 0), 0);
  ASSERT_EQ(run({"vesk-runner-many", {}, env}).status, 0);
  ASSERT_EQ(::stat(status.c_str(), &info), 0);
  EXPECT_GT(info.st_mtim.tv_sec, 1000000000);
}

}  // namespace
