// Tests named in free text: VESK_TEST_CASE. Part of <vesk/test.hpp>.
//
//   VESK_TEST_CASE("Parses a value after an equals sign") {
//     VESK_ASSERT_EQ(parse("--width=3").width, 3);
//   }
//   VESK_TEST_CASE("Reads a width from the environment", "[parser][env]") { ... }
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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

/// Not defined, and not usable in a constant expression: the compiler names
/// it when a test's tags are written wrongly.
void the_tags_must_be_bracketed_groups_of_non_empty_tags_without_semicolons();

// clang 14's -Weverything blames `consteval` on the older standards it is
// not part of, even as C++20.
#if defined(__clang__) && defined(__has_warning)
#if __has_warning("-Wc++20-compat")
#define VESK_DETAIL_CONSTEVAL_BEGIN \
  _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wc++20-compat\"")
#define VESK_DETAIL_CONSTEVAL_END _Pragma("clang diagnostic pop")
#endif
#endif
#if !defined(VESK_DETAIL_CONSTEVAL_BEGIN)
#define VESK_DETAIL_CONSTEVAL_BEGIN
#define VESK_DETAIL_CONSTEVAL_END
#endif

/// The tags of a free-text test, written as the string literal after its
/// name. As C++20, tags written wrongly do not compile; as C++17 the runner
/// refuses them when the program starts.
struct Tags {
#if __cplusplus > 201703L
  VESK_DETAIL_CONSTEVAL_BEGIN
  consteval Tags(const char* written) : text(written) {
    if (!tags_are_well_formed(text)) {
      the_tags_must_be_bracketed_groups_of_non_empty_tags_without_semicolons();
    }
  }
  VESK_DETAIL_CONSTEVAL_END
#else
  constexpr Tags(const char* written) : text(written) {}
#endif
  void apply(TestDeclaration& declaration) const {
    declaration.tags = text;
  }

  std::string_view text;
};

/// Registers the test named `name`, written first among `spelling`; its tags,
/// if any, come next.
struct FreeTextRegistrar {
  // Attributes alone: a string literal after the name is the tags instead.
  template <typename... Attributes,
            std::enable_if_t<(!std::is_array_v<Attributes> && ...), int> = 0>
  FreeTextRegistrar(const Where& where, std::string_view spelling,
                    std::optional<std::string> (*body)(), std::string_view name,
                    const Attributes&... attributes) {
    add(where, spelling, body, name, attributes...);
  }
  template <typename... Attributes>
  FreeTextRegistrar(const Where& where, std::string_view spelling,
                    std::optional<std::string> (*body)(), std::string_view name, Tags tags,
                    const Attributes&... attributes) {
    add(where, spelling, body, name, tags, attributes...);
  }

 private:
  template <typename... Attributes>
  static void add(const Where& where, std::string_view spelling,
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
/// in braces. A string literal of tags may follow the text, "[tag][other]"
/// (see TestDeclaration::tags; they are not part of the name), and
/// attributes may follow both. Use at namespace scope.
//
// The registrar is initialised from a prvalue: clang 14 checks the tags'
// consteval constructor there, but not in a direct initialisation.
#define VESK_TEST_CASE(...) VESK_DETAIL_TEST_CASE(__COUNTER__, __VA_ARGS__)
#define VESK_DETAIL_TEST_CASE(id, ...)                                                             \
  namespace VESK_DETAIL_CAT(vesk_test_case_, id) {                                                 \
    static void vesk_body();                                                                       \
    static std::optional<std::string> vesk_run() {                                                 \
      vesk_body();                                                                                 \
      return std::nullopt;                                                                         \
    }                                                                                              \
    VESK_DETAIL_REGISTRAR_BEGIN                                                                    \
    [[maybe_unused]] static const ::vesk::detail::FreeTextRegistrar vesk_registrar =               \
        ::vesk::detail::FreeTextRegistrar(VESK_DETAIL_HERE, #__VA_ARGS__, &vesk_run, __VA_ARGS__); \
    VESK_DETAIL_REGISTRAR_END                                                                      \
  }                                                                                                \
  void VESK_DETAIL_CAT(vesk_test_case_, id)::vesk_body()
