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
#pragma once

#include <optional>
#include <string>

#include <vesk/test.hpp>

namespace vesk::detail {

/// Runs `body(test)`, then `tear_down(test)` whether or not the body failed;
/// the first failure of the two stops the test.
void run_then_tear_down(void* test, void (*body)(void*), void (*tear_down)(void*));

/// Makes the test object (the fixture's constructor is the set-up: a failure
/// there stops the test before its body), runs the body, destroys the object.
template <typename Test>
void run_fixture_test() {
  Test* const test = new Test();
  run_then_tear_down(
      test, [](void* made) { static_cast<Test*>(made)->vesk_body(); },
      [](void* made) { delete static_cast<Test*>(made); });
}

}  // namespace vesk::detail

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
