// Tests named in free text: VESK_TEST_CASE. Part of <vesk/test.hpp>.
//
//   VESK_TEST_CASE("Parses a value after an equals sign") {
//     VESK_ASSERT_EQ(parse("--width=3").width, 3);
//   }
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <vesk/test.hpp>

namespace vesk::detail {

/// How long the string literal at the start of `spelling` (the macro's
/// arguments as written) is in the source, quotes and escapes included;
/// `fallback` when it does not start with one.
constexpr std::size_t literal_length(std::string_view spelling, std::size_t fallback) {
  if (spelling.empty() || spelling.front() != '"') return fallback;
  for (std::size_t at = 1; at < spelling.size(); ++at) {
    if (spelling[at] == '\\') {
      ++at;
    } else if (spelling[at] == '"') {
      return at + 1;
    }
  }
  return fallback;
}

/// Registers the test named `name`, written first among `spelling`.
struct FreeTextRegistrar {
  template <typename... Attributes>
  FreeTextRegistrar(const Where& where, std::string_view spelling,
                    std::optional<std::string> (*body)(), std::string_view name,
                    const Attributes&... attributes) {
    constexpr std::size_t before_name = std::string_view("VESK_TEST_CASE(").size();
    TestDeclaration declaration =
        declaration_at(name, where, before_name, literal_length(spelling, name.size() + 2), body);
    (attributes.apply(declaration), ...);
    register_test(declaration);
  }
};

}  // namespace vesk::detail

/// Declares and registers a test named by the text as written (any
/// characters; not empty, and unique like every test name); the body follows
/// in braces. Attributes may follow the text. Use at namespace scope.
#define VESK_TEST_CASE(...) VESK_DETAIL_TEST_CASE(__COUNTER__, __VA_ARGS__)
#define VESK_DETAIL_TEST_CASE(id, ...)                                              \
  namespace VESK_DETAIL_CAT(vesk_test_case_, id) {                                  \
    static void vesk_body();                                                        \
    static std::optional<std::string> vesk_run() {                                  \
      vesk_body();                                                                  \
      return std::nullopt;                                                          \
    }                                                                               \
    VESK_DETAIL_REGISTRAR_BEGIN                                                     \
    [[maybe_unused]] static const ::vesk::detail::FreeTextRegistrar vesk_registrar( \
        VESK_DETAIL_HERE, #__VA_ARGS__, &vesk_run, __VA_ARGS__);                    \
    VESK_DETAIL_REGISTRAR_END                                                       \
  }                                                                                 \
  void VESK_DETAIL_CAT(vesk_test_case_, id)::vesk_body()
