// Declaring tests: VESK_TEST registers a test with the runner, attributes
// change how it runs, and the assertions of <vesk/assert.hpp> fail it.
//
//   #include <vesk/test.hpp>
//
//   VESK_TEST(parser, reads_an_empty_line) {
//     VESK_ASSERT_EQ(parse("").size(), 0);
//   }
//   VESK_TEST(parser, needs_a_device, vesk::ignore("no accelerator here")) { ... }
//
// Fixtures, shared resources, parameterised and typed tests, their bodies
// written once and instantiated elsewhere (patterns), sections and tests
// named in free text have headers of their own, included here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vesk/assert.hpp>

namespace vesk {

/// Selects the time limits and the JUnit class name of a test.
enum class TestKind : std::uint8_t {
  unit = 0,
  integration = 1,
  documentation = 2,
  unclassified = 3
};

/// Everything the runner is told about one test. Texts are copied when the
/// test is registered.
struct TestDeclaration {
  std::string_view name;
  TestKind kind = TestKind::unclassified;
  bool ignore = false;
  std::optional<std::string_view> ignore_reason;
  bool should_panic = false;
  std::optional<std::string_view> expected_substring;
  std::string_view source_file;
  std::uint32_t start_line = 0;
  std::uint32_t start_column = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_column = 0;
  /// Runs the test: returns nothing on success or a failure text.
  std::optional<std::string> (*body)() = nullptr;
  /// Runs the test with `data` when there is no `body`: for tests made from
  /// values, each handed its own.
  std::optional<std::string> (*body_with_data)(const void* data) = nullptr;
  const void* data = nullptr;
  /// A hard time limit in nanoseconds (0: the run's, if any).
  std::uint64_t timeout_ns = 0;
  /// The test's tags, as `[tag]` groups ("[fast][parser]"); empty: none.
  /// A tag is one or more characters other than `[`, `]`, `;` and control
  /// characters. They do not change the name; the runner refuses a test
  /// whose tags are written otherwise.
  std::string_view tags = {};
  /// Nonzero when the compiler placed the declaring macro at its call's
  /// closing parenthesis (clang): that parenthesis's column, on `start_line`,
  /// from which the columns count. The runner moves the position to where
  /// the call begins, read from the source file.
  std::uint32_t call_end_column = 0;
  /// Whether the test needs the process to itself: no other test runs beside
  /// it, and what reaches descriptors 1 and 2 while it runs is its output.
  bool exclusive = false;
};

/// Adds a test to the ones `test_runner::test_main_registered` runs. VESK_TEST
/// calls it; a program may also call it itself before that entry, for tests
/// whose names are made at run time.
void register_test(const TestDeclaration& declaration);

/// Attribute: the test is skipped unless ignored tests are asked for.
struct Ignore {
  std::optional<std::string_view> reason;
  void apply(TestDeclaration& declaration) const {
    declaration.ignore = true;
    declaration.ignore_reason = reason;
  }
};
constexpr Ignore ignore() {
  return {};
}
/// The reason is shown with the ignored result.
constexpr Ignore ignore(std::string_view reason) {
  return {reason};
}

/// Attribute: the test passes only when it fails (with a message containing
/// `substring`, when one is given).
struct ShouldPanic {
  std::optional<std::string_view> substring;
  void apply(TestDeclaration& declaration) const {
    declaration.should_panic = true;
    declaration.expected_substring = substring;
  }
};
constexpr ShouldPanic should_panic() {
  return {};
}
constexpr ShouldPanic should_panic(std::string_view substring) {
  return {substring};
}

/// Attribute: the kind of the test (unclassified when not given).
struct Kind {
  TestKind value;
  void apply(TestDeclaration& declaration) const { declaration.kind = value; }
};
constexpr Kind kind(TestKind value) {
  return {value};
}

/// Attribute: the test's hard time limit, which wins over the run's.
struct Timeout {
  std::uint64_t nanoseconds;
  void apply(TestDeclaration& declaration) const { declaration.timeout_ns = nanoseconds; }
};
/// Takes any std::chrono duration (`vesk::timeout(500ms)`); this header
/// needs nothing of <chrono> for it. A limit below a nanosecond is one.
template <typename Duration>
constexpr Timeout timeout(Duration limit) {
  using Period = typename Duration::period;
  const long double seconds = static_cast<long double>(limit.count()) *
                              static_cast<long double>(Period::num) /
                              static_cast<long double>(Period::den);
  const long double nanoseconds = seconds * 1e9L;
  return {nanoseconds < 1.0L ? 1U : static_cast<std::uint64_t>(nanoseconds)};
}

/// Attribute: no other test runs beside this one, and everything written to
/// descriptors 1 and 2 while it runs (by the C or C++ streams, a raw write,
/// a child process) is its captured output.
struct Exclusive {
  void apply(TestDeclaration& declaration) const { declaration.exclusive = true; }
};
constexpr Exclusive exclusive() {
  return {};
}

namespace detail {

/// Whether `tags` is written as TestDeclaration::tags must be: `[tag]`
/// groups, none empty, no `[`, `]`, `;` or control character inside.
constexpr bool tags_are_well_formed(std::string_view tags) {
  bool inside = false;
  bool empty = true;
  for (const char c : tags) {
    const auto byte = static_cast<unsigned char>(c);
    if (!inside) {
      if (c != '[') return false;
      inside = true;
      empty = true;
    } else if (c == ']') {
      if (empty) return false;
      inside = false;
    } else if (c == '[' || c == ';' || byte < 0x20 || byte == 0x7f) {
      return false;
    } else {
      empty = false;
    }
  }
  return !inside;
}

/// The declaration of `suite::name` written as `VESK_TEST(suite, name` at `where`.
/// The compiler gives the position of the macro's name; the test's name stands
/// after "VESK_TEST(", the suite and ", " on the same line, where the usual
/// spacing puts it. Where the compiler cannot tell columns, they stay 0.
constexpr TestDeclaration declaration(std::string_view full_name, std::size_t suite_length,
                                      const Where& where, std::optional<std::string> (*body)()) {
  constexpr std::size_t before_suite = std::string_view("VESK_TEST(").size();
  const std::size_t name_length = full_name.size() - suite_length - 2;
  TestDeclaration declaration;
  declaration.name = full_name;
  declaration.source_file = where.file;
  declaration.start_line = where.line;
  declaration.end_line = where.line;
  if (where.column != 0) {
    declaration.start_column =
        static_cast<std::uint32_t>(where.column + before_suite + suite_length + 2);
    declaration.end_column = static_cast<std::uint32_t>(declaration.start_column + name_length);
  }
  if (where.at_call_end) declaration.call_end_column = where.column;
  declaration.body = body;
  return declaration;
}

/// Ends every VESK_TEST's list of attributes, so the macro never has an
/// empty variable argument list (which C++17 does not allow).
struct NoAttribute {
  void apply(TestDeclaration& /*declaration*/) const {}
};
inline constexpr NoAttribute no_attribute{};

/// Registers a declaration, changed by its attributes, during static
/// initialisation.
struct Registrar {
  template <typename... Attributes>
  explicit Registrar(TestDeclaration declaration, const Attributes&... attributes) {
    (attributes.apply(declaration), ...);
    register_test(declaration);
  }
};

}  // namespace detail

namespace test_runner {

/// Runs the tests registered with VESK_TEST (or register_test), in byte
/// order of their names, as test_main_static runs a table: reads the command
/// line, then prints help, lists or runs. Refuses, before anything runs, two
/// tests of the same name, an empty name and a test without a body.
void test_main_registered();

}  // namespace test_runner
}  // namespace vesk

// A test registers itself from a static initialiser; that is the point, so
// clang's -Wglobal-constructors is quiet for it.
#if defined(__clang__)
#define VESK_DETAIL_REGISTRAR_BEGIN \
  _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wglobal-constructors\"")
#define VESK_DETAIL_REGISTRAR_END _Pragma("clang diagnostic pop")
#else
#define VESK_DETAIL_REGISTRAR_BEGIN
#define VESK_DETAIL_REGISTRAR_END
#endif

// The macros name their declarations by pasting the test's own names onto a
// prefix: a name that starts with `_` makes one with `__`, which clang's
// -Wreserved-identifier (clang 13 on) would blame on the test's author.
#if defined(__clang__) && defined(__has_warning)
#if __has_warning("-Wreserved-identifier")
#define VESK_DETAIL_NAMES_BEGIN \
  _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wreserved-identifier\"")
#define VESK_DETAIL_NAMES_END _Pragma("clang diagnostic pop")
#endif
#endif
#if !defined(VESK_DETAIL_NAMES_BEGIN)
#define VESK_DETAIL_NAMES_BEGIN
#define VESK_DETAIL_NAMES_END
#endif

#define VESK_DETAIL_TEST(suite, name, ...)                                                   \
  VESK_DETAIL_NAMES_BEGIN                                                                    \
  namespace vesk_suite_##suite {                                                             \
    static void vesk_test_##name();                                                          \
    static std::optional<std::string> vesk_run_##name() {                                    \
      vesk_test_##name();                                                                    \
      return std::nullopt;                                                                   \
    }                                                                                        \
    VESK_DETAIL_REGISTRAR_BEGIN                                                              \
    [[maybe_unused]] static const ::vesk::detail::Registrar vesk_registrar_##name(           \
        ::vesk::detail::declaration(#suite "::" #name, sizeof(#suite) - 1, VESK_DETAIL_HERE, \
                                    &vesk_run_##name),                                       \
        __VA_ARGS__);                                                                        \
    VESK_DETAIL_REGISTRAR_END                                                                \
  }                                                                                          \
  VESK_DETAIL_NAMES_END                                                                      \
  void vesk_suite_##suite::vesk_test_##name()

/// Declares and registers the test `suite::name`: VESK_TEST(suite, name
/// [, attributes...]). The body follows in braces and returns nothing.
/// Attributes (vesk::ignore(), vesk::should_panic(), vesk::kind(...)) may
/// follow the name. Use at namespace scope.
#define VESK_TEST(...) VESK_DETAIL_TEST(__VA_ARGS__, ::vesk::detail::no_attribute)

// The other shapes of tests, declared with macros of their own.
#include <vesk/death.hpp>
#include <vesk/detail/declaring.hpp>
#include <vesk/fixture.hpp>
#include <vesk/parameterised.hpp>
#include <vesk/pattern.hpp>
#include <vesk/section.hpp>
#include <vesk/shared.hpp>
#include <vesk/test_case.hpp>
#include <vesk/typed.hpp>
