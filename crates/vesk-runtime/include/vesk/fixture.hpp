// Fixtures: VESK_TEST_F runs its body as a member function of a class derived
// from the fixture, made fresh for each test. Part of <vesk/test.hpp>.
//
//   struct Sample {
//     Sample() : file(open_sample()) {}      // set-up
//     ~Sample() noexcept(false) { VESK_ASSERT(close(file)); }  // tear-down
//     File file;
//   };
//   VESK_TEST_F(Sample, reads_the_header) {
//     VESK_ASSERT(read_header(file));
//   }
//
// A fixture written for GoogleTest (derived from ::testing::Test, in a
// program that links vesk::gtest_interop) ports by renaming TEST_F: its
// SetUp() runs after the constructor and TearDown() before the destructor,
// and its static SetUpTestSuite()/TearDownTestSuite() once for all its tests.
#pragma once

#include <optional>
#include <string>

#include <vesk/shared.hpp>
#include <vesk/test.hpp>

namespace vesk::detail {

/// Runs `body(test)`, then `tear_down(test)` whether or not the body failed;
/// the first failure of the two stops the test.
void run_then_tear_down(void* test, void (*body)(void*), void (*tear_down)(void*));

/// Whether the body must not run after a SetUp(): it failed fatally (a
/// fatal assertion of another framework only returns from SetUp) or skipped.
bool set_up_stops_test();

/// The process's one run of `Fixture`'s static SetUpTestSuite(), made by the
/// first of its tests through vesk::shared, with TearDownTestSuite() when
/// the run ends. They may be protected: reached from a class derived from
/// the fixture, which is never made.
template <typename Fixture>
struct SuiteSetUp {
  struct Reach : Fixture {
    static void set_up() { Reach::SetUpTestSuite(); }
    static void tear_down() { Reach::TearDownTestSuite(); }
  };
  SuiteSetUp() { Reach::set_up(); }
  ~SuiteSetUp() noexcept(false) { Reach::tear_down(); }
};

/// Makes the test object (the fixture's constructor is the set-up: a failure
/// there stops the test before its body), runs SetUp() where the fixture
/// has one, then the body unless SetUp() stopped the test, then TearDown()
/// where there is one, and destroys the object; each part after the
/// construction runs whether or not the one before failed.
template <typename Test>
void run_fixture_test() {
  run_then_tear_down(
      new Test(),
      [](void* made) {
        Test& test = *static_cast<Test*>(made);
        if (test.vesk_set_up(0)) test.vesk_body();
      },
      [](void* made) {
        run_then_tear_down(
            made, [](void* test) { static_cast<Test*>(test)->vesk_tear_down(0); },
            [](void* test) { delete static_cast<Test*>(test); });
      });
}

}  // namespace vesk::detail

// A framework's fixture may be abstract, asking for a TestBody() it calls
// itself: this one is never called. SetUp(), TearDown() and the suite's
// set-up are found where the fixture has them (they may be protected, so the
// test's own class calls them), chosen by overload: 0 takes the first form
// where it compiles. Written for C++17 as well.
#define VESK_DETAIL_FIXTURE_HOOKS(Fixture, Test)                                                  \
  [[maybe_unused]] void TestBody() {}                                                             \
  template <typename Self = Test>                                                                 \
  [[maybe_unused]] auto vesk_set_up(int)->decltype(static_cast<Self*>(this)->SetUp(), bool()) {   \
    vesk_set_up_suite<Self>(0);                                                                   \
    static_cast<Self*>(this)->SetUp();                                                            \
    return !::vesk::detail::set_up_stops_test();                                                  \
  }                                                                                               \
  [[maybe_unused]] bool vesk_set_up(long) {                                                       \
    vesk_set_up_suite<Test>(0);                                                                   \
    return true;                                                                                  \
  }                                                                                               \
  template <typename Self>                                                                        \
  [[maybe_unused]] static auto vesk_set_up_suite(int)->decltype(Self::SetUpTestSuite(), void()) { \
    (void)::vesk::shared<::vesk::detail::SuiteSetUp<Fixture>>(VESK_DETAIL_HERE);                  \
  }                                                                                               \
  template <typename Self>                                                                        \
  [[maybe_unused]] static void vesk_set_up_suite(long) {}                                         \
  template <typename Self = Test>                                                                 \
  [[maybe_unused]] auto vesk_tear_down(int)->decltype(static_cast<Self*>(this)->TearDown(),       \
                                                      void()) {                                   \
    static_cast<Self*>(this)->TearDown();                                                         \
  }                                                                                               \
  [[maybe_unused]] void vesk_tear_down(long) {}

/// Declares and registers the test `Fixture::name`: a fresh `Fixture` is made
/// for the test (its constructor is the set-up, its destructor the
/// tear-down) and the body, which follows in braces, runs as a member of a
/// class derived from it, so it reaches the fixture's public and protected
/// members by their names. A failure in the constructor fails the test
/// without running the body; a failure in the destructor fails it too (a
/// destructor that can fail is declared `noexcept(false)`: C++ ends the
/// process when a failure leaves a `noexcept` one). `Fixture` is the name of
/// a class, without qualification. Attributes may follow the name. Use at
/// namespace scope.
#define VESK_TEST_F(...) VESK_DETAIL_TEST_F(__VA_ARGS__, ::vesk::detail::no_attribute)
// The test's name is only ever pasted onto a prefix or quoted, so a keyword
// names a test too (`VESK_TEST_F(Cache, delete)`). The test's class is local
// to the file, as VESK_TEST's function is.
#define VESK_DETAIL_TEST_F(Fixture, name, ...)                                                 \
  VESK_DETAIL_NAMES_BEGIN                                                                      \
  namespace {                                                                                  \
  namespace vesk_fixture_##Fixture {                                                           \
    class vesk_test_##name : public Fixture {                                                  \
     public:                                                                                   \
      void vesk_body();                                                                        \
      VESK_DETAIL_FIXTURE_HOOKS(Fixture, vesk_test_##name)                                     \
    };                                                                                         \
    namespace vesk_declare_##name {                                                            \
      std::optional<std::string> vesk_run() {                                                  \
        ::vesk::detail::run_fixture_test<vesk_test_##name>();                                  \
        return std::nullopt;                                                                   \
      }                                                                                        \
      VESK_DETAIL_REGISTRAR_BEGIN                                                              \
      [[maybe_unused]] const ::vesk::detail::Registrar vesk_registrar(                         \
          ::vesk::detail::declaration_at(#Fixture "::" #name, VESK_DETAIL_HERE,                \
                                         ::vesk::detail::name_offset("VESK_TEST_F", #Fixture), \
                                         sizeof(#name) - 1, &vesk_run),                        \
          __VA_ARGS__);                                                                        \
      VESK_DETAIL_REGISTRAR_END                                                                \
    }                                                                                          \
  }                                                                                            \
  }                                                                                            \
  VESK_DETAIL_NAMES_END                                                                        \
  void vesk_fixture_##Fixture::vesk_test_##name::vesk_body()
