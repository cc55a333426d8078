// Garbage command lines and variables against the built executable: whatever
// it is given, it ends with status 0 or 101, never by a signal, and standard
// error holds nothing, one error line or one failure report.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "process.hpp"
#include "runner_stderr.hpp"

namespace {

using vesk::e2e::Completed;
using vesk::e2e::Invocation;

// Every generated argument is an option, a value or a filter that cannot
// occur in "tests::amp_block_layouts_are_bijections", and the first argument
// is such a filter too, so no test body ever runs and each case stays cheap.
constexpr std::string_view no_test_filter = "zz_nothing";

constexpr auto option_tokens = std::to_array<std::string_view>({
    "--include-ignored",
    "--ignored",
    "--force-run-in-process",
    "--exclude-should-panic",
    "--test",
    "--bench",
    "--list",
    "--fail-fast",
    "-h",
    "--help",
    "--no-capture",
    "--nocapture",
    "--test-threads",
    "--skip",
    "-q",
    "--quiet",
    "--exact",
    "--color",
    "--format",
    "--show-output",
    "-Z",
    "-Zunstable-options",
    "-Zunstable-options",
    "--report-time",
    "--ensure-time",
    "--shuffle",
    "--shuffle-seed",
    "--verbose",
    "--",
    "-",
    "-x",
    "-qZ",
    "-qh",
    "---",
    "--=",
    "-\xC3\xA9",
    "--list=1",
    "-Zq",
    "--Z",
    "--logfile=",
});

constexpr auto value_tokens = std::to_array<std::string_view>({
    "unstable-options",
    "auto",
    "always",
    "never",
    "blue",
    "pretty",
    "terse",
    "json",
    "junit",
    "xml",
    "0",
    "1",
    "+7",
    "x",
    "-1",
    "+",
    "99999999999999999999",
    "18446744073709551615",
    "18446744073709551616",
    "zz_nothing",
    "\xC3\xA9",
    " 2",
    "2 ",
});

constexpr auto long_names = std::to_array<std::string_view>({
    "test-threads",
    "color",
    "format",
    "shuffle-seed",
    "skip",
    "list",
    "quiet",
    "bench",
    "verbose",
    "",
});

// Pieces of garbage text; none of them occurs in the test's name.
constexpr auto text_pieces =
    std::to_array<std::string_view>({"\xC3\xA9", "=", " ", "-", "z", "Z", "\t", "%", "x", "\x01"});
// Bytes that are not UTF-8 where they stand.
constexpr auto broken_pieces =
    std::to_array<std::string_view>({"\xFF", "\xC3", "\x80", "\xED\xA0\x80"});

constexpr auto threads_values =
    std::to_array<std::string_view>({"", "0", "1", "abc", "\xFF", "99999999999999999999", "+3",
                                     " 2", "18446744073709551615", "4\n", "-1"});
constexpr auto seed_values =
    std::to_array<std::string_view>({"", "x", "42", "-1", "\xFF", "18446744073709551616", "+0"});
constexpr auto flag_values = std::to_array<std::string_view>({"0", "1", "", "\xFF"});
constexpr auto duration_values = std::to_array<std::string_view>(
    {"500", "500,2000", "2000,500", "a,b", ",", "\xFF", "1,2,3", "+1,+2", " 1,2", "0,0"});

class CaseGenerator {
 public:
  CaseGenerator(std::uint64_t seed, std::string directory)
      : random_(seed), directory_(std::move(directory)) {}

  Invocation next() {
    Invocation invocation{"vesk-gemm-e2e", {std::string(no_test_filter)}, {}};
    // Experimental options switched on properly now and then, so the timing
    // and shuffle variables get read.
    if (below(5) == 0) {
      invocation.args.push_back("-Zunstable-options");
      if (below(2) == 0) {
        invocation.args.push_back(below(2) == 0 ? "--report-time" : "--ensure-time");
      }
      invocation.env["VESK_TEST_EXPERIMENTAL"] = "1";
    }
    const std::size_t count = below(8);
    for (std::size_t i = 0; i < count; ++i) add_token(invocation.args);
    add_variables(invocation.env);
    return invocation;
  }

 private:
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(random_() % bound); }

  template <std::size_t N>
  std::string pick(const std::array<std::string_view, N>& values) {
    return std::string(values[below(N)]);
  }

  // Mostly text; now and then not UTF-8, or long enough that no message
  // built from it fits the runner's one-piece report buffer.
  std::string garbage() {
    std::string text;
    for (std::size_t length = 1 + below(6); length > 0; --length) text.append(pick(text_pieces));
    if (below(12) == 0) text.insert(below(text.size() + 1), pick(broken_pieces));
    if (below(40) == 0) text.append(4000 + below(70000), 'z');
    return text;
  }

  std::string value() { return below(4) == 0 ? garbage() : pick(value_tokens); }

  // A log path never follows as a separate argument that could turn into a
  // filter, and never lands outside this test's directory.
  std::string log_path() {
    switch (below(4)) {
      case 0:
        return directory_ + "/sweep.log";
      case 1:
        return directory_;
      case 2:
        return "/nonexistent-directory/sweep.log";
      default:
        return {};
    }
  }

  void add_token(std::vector<std::string>& args) {
    switch (below(10)) {
      case 0:
      case 1:
      case 2:
      case 3:
        args.push_back(pick(option_tokens));
        break;
      case 4:
      case 5:
        args.push_back(value());
        break;
      case 6:
        args.push_back(garbage());
        break;
      case 7:
      case 8:
        args.push_back("--" + pick(long_names) + "=" + (below(3) == 0 ? std::string() : value()));
        break;
      default: {
        const std::string path = log_path();
        if (path.empty() || below(2) == 0) {
          args.push_back("--logfile=" + path);
        } else {
          args.push_back("--logfile");
          args.push_back(path);
        }
        break;
      }
    }
  }

  template <std::size_t N>
  void maybe_set(Invocation::Environment& env, const char* name,
                 const std::array<std::string_view, N>& values, std::size_t one_in) {
    if (below(one_in) == 0) env[name] = pick(values);
  }

  void add_variables(Invocation::Environment& env) {
    if (!env.contains("VESK_TEST_EXPERIMENTAL") && below(2) == 0) {
      env["VESK_TEST_EXPERIMENTAL"] = below(8) == 0 ? "\xFF" : "1";
    }
    maybe_set(env, "VESK_TEST_THREADS", threads_values, 5);
    maybe_set(env, "VESK_TEST_SHUFFLE_SEED", seed_values, 4);
    maybe_set(env, "VESK_TEST_SHUFFLE", flag_values, 4);
    maybe_set(env, "VESK_TEST_NOCAPTURE", flag_values, 6);
    maybe_set(env, "VESK_TEST_TIME_UNIT", duration_values, 4);
    maybe_set(env, "VESK_TEST_TIME_INTEGRATION", duration_values, 6);
    maybe_set(env, "VESK_TEST_TIME_DOCTEST", duration_values, 6);
  }

  std::mt19937_64 random_;
  std::string directory_;
};

std::string printable(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text.push_back(c);
    } else {
      text.append("\\x").push_back(hex[byte >> 4]);
      text.push_back(hex[byte & 0xF]);
    }
  }
  return text;
}

std::string describe(const Invocation& invocation, const Completed& done) {
  std::string text = "args:";
  for (const std::string& arg : invocation.args) {
    text.append(" [").append(printable(arg)).append("]");
  }
  text.append("\nenv:");
  for (const auto& [name, value] : invocation.env) {
    text.append(" ").append(name).append("=[").append(printable(value.value_or(""))).append("]");
  }
  text.append("\nstatus ").append(std::to_string(done.status));
  text.append(", signal ").append(std::to_string(done.signal));
  text.append("\nstderr: ").append(printable(done.err));
  text.append("\nstdout: ").append(printable(done.out.substr(0, 300)));
  return text;
}

// A sanitized program takes ten times as long to start, and the sweep is
// meant to stay within a minute.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t case_count = 600;
#else
constexpr std::size_t case_count = 1500;
#endif

// Empty when the case ended well, else what went wrong.
std::string judge(const Completed& done) {
  if (done.signal != 0) return "killed by a signal";
  if (done.status != 0 && done.status != 101) return "exit status other than 0 and 101";
  std::string_view err = done.err;
  if (err.starts_with(vesk::e2e::logfile_warning)) {
    err.remove_prefix(vesk::e2e::logfile_warning.size());
  }
  const std::string rest(err);
  const bool refused = vesk::e2e::is_error_line(rest) || vesk::e2e::is_main_thread_report(rest);
  if (!rest.empty() && !refused) return "standard error is neither an error line nor a report";
  if (refused != (done.status == 101)) return "exit status does not match standard error";
  if (refused && !done.out.empty()) return "standard output is not empty after a refusal";
  if (done.out.find("test tests::amp_block_layouts_are_bijections ...") != std::string::npos) {
    return "the test ran, so the sweep is not testing what it means to";
  }
  return {};
}

TEST(RobustCommandLine, GarbageEndsWithStatus0Or101AndAKnownShape) {
  constexpr std::size_t reported_at_most = 5;
  const vesk::e2e::TempDir directory;
  CaseGenerator generator(0x5EED'C0DE'2024ULL, directory.path());
  std::size_t failures = 0;
  std::size_t refusals = 0;
  for (std::size_t i = 0; i < case_count && failures < reported_at_most; ++i) {
    const Invocation invocation = generator.next();
    const Completed done = vesk::e2e::run(invocation);
    if (const std::string problem = judge(done); !problem.empty()) {
      ++failures;
      ADD_FAILURE() << "case " << i << ": " << problem << "\n" << describe(invocation, done);
    }
    if (done.status == 101) ++refusals;
  }
  // The sweep must reach both ends: accepted and refused command lines.
  EXPECT_GT(refusals, case_count / 10);
  EXPECT_LT(refusals, case_count - case_count / 10);
}

}  // namespace
