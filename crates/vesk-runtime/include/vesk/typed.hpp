// Typed tests: VESK_TEST_T declares one test per type of a list. Part of
// <vesk/test.hpp>.
//
//   VESK_TEST_T(buffer, starts_empty, int, std::string) {
//     VESK_ASSERT(Buffer<TypeParam>().empty());
//   }
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vesk/test.hpp>

namespace vesk::detail {

/// The type a compiler names in `signature`, the signature of a function
/// template instantiated for `T` as the compiler spells it
/// (`... [with T = std::__cxx11::basic_string<char>]`), as people write it:
/// `std::string`, `std::vector<int>`, `unsigned long`, `const char*`.
std::string readable_type_name(std::string_view signature);

template <typename T>
const char* signature_naming() {
  return __PRETTY_FUNCTION__;
}

/// The readable name of `T`.
template <typename T>
std::string type_name() {
  return readable_type_name(signature_naming<T>());
}

template <typename Body, typename Type>
std::optional<std::string> run_for_type() {
  Body::template run<Type>();
  return std::nullopt;
}

/// Registers `declaration` once per type, as `{name}::{type}`.
template <typename Body, typename... Types>
struct TypedRegistrar {
  template <typename... Attributes>
  explicit TypedRegistrar(const TestDeclaration& declaration, const Attributes&... attributes) {
    (register_for<Types>(declaration, attributes...), ...);
  }

  template <typename Type, typename... Attributes>
  static void register_for(TestDeclaration declaration, const Attributes&... attributes) {
    const std::string name = std::string(declaration.name) + "::" + type_name<Type>();
    declaration.name = name;
    declaration.body = &run_for_type<Body, Type>;
    (attributes.apply(declaration), ...);
    register_test(declaration);
  }
};

}  // namespace vesk::detail

/// Declares one test per type, named `suite::name::{type}` after the type as
/// people write it (`int`, `std::string`, `std::vector<int>`). The body,
/// which follows in braces, reaches its type as `TypeParam`. For attributes,
/// put the types in parentheses and the attributes after them:
/// `VESK_TEST_T(suite, name, (int, long), vesk::ignore())`. Use at namespace
/// scope.
#define VESK_TEST_T(suite, name, ...)                                              \
  VESK_DETAIL_CAT(VESK_DETAIL_TEST_T_,                                             \
                  VESK_DETAIL_IS_PARENTHESISED(VESK_DETAIL_FIRST(__VA_ARGS__, ~))) \
  (suite, name, __VA_ARGS__)
#define VESK_DETAIL_TEST_T_0(suite, name, ...) \
  VESK_DETAIL_TEST_T_WITH(suite, name, (__VA_ARGS__), ::vesk::detail::no_attribute)
#define VESK_DETAIL_TEST_T_1(suite, name, ...) \
  VESK_DETAIL_TEST_T_WITH(suite, name, __VA_ARGS__, ::vesk::detail::no_attribute)
#define VESK_DETAIL_TEST_T_WITH(suite, name, types, ...)                                         \
  VESK_DETAIL_NAMES_BEGIN                                                                        \
  namespace vesk_suite_##suite {                                                                 \
    template <typename TypeParam>                                                                \
    static void vesk_test_##name();                                                              \
    namespace vesk_declare_##name {                                                              \
      namespace {                                                                                \
      struct vesk_body {                                                                         \
        template <typename TypeParam>                                                            \
        static void run() {                                                                      \
          vesk_test_##name<TypeParam>();                                                         \
        }                                                                                        \
      };                                                                                         \
      }                                                                                          \
      VESK_DETAIL_REGISTRAR_BEGIN                                                                \
      [[maybe_unused]] static const ::vesk::detail::TypedRegistrar<vesk_body,                    \
                                                                   VESK_DETAIL_UNPAREN types>    \
          vesk_registrar(                                                                        \
              ::vesk::detail::declaration_at(#suite "::" #name, VESK_DETAIL_HERE,                \
                                             ::vesk::detail::name_offset("VESK_TEST_T", #suite), \
                                             sizeof(#name) - 1),                                 \
              __VA_ARGS__);                                                                      \
      VESK_DETAIL_REGISTRAR_END                                                                  \
    }                                                                                            \
  }                                                                                              \
  VESK_DETAIL_NAMES_END                                                                          \
  template <typename TypeParam>                                                                  \
  void vesk_suite_##suite::vesk_test_##name()
