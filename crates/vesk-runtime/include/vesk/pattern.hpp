// Patterns: a typed or value-parameterised test body written once, usually in
// a header, and made into tests wherever it is instantiated, with types or
// values of that place's choosing. Included by <vesk/test.hpp>.
//
//   // stack_patterns.hpp
//   VESK_PATTERN_T(stack, starts_empty) {
//     VESK_ASSERT(Stack<TypeParam>().empty());
//   }
//   VESK_PATTERN_P(stack, keeps_its_size) {
//     VESK_ASSERT_EQ(Stack<int>(param).size(), param);
//   }
//
//   // stack_test.cpp
//   #include "stack_patterns.hpp"
//   VESK_INSTANTIATE_T(numbers, stack, int, double);  // numbers::stack::starts_empty::int, ...
//   VESK_INSTANTIATE_P(sizes, stack, {0U, 1U, 64U});  // sizes::stack::keeps_its_size::0, ...
//
// A pattern registers nothing by itself. Each translation unit keeps its own
// list of the patterns of a suite, made at compile time: every pattern
// specialises its suite's `vesk_typed_entry<N>` or `vesk_value_entry<N>`
// (internal linkage) with the number `__COUNTER__` gives it, and an
// instantiation looks up every number below its own, so it sees exactly the
// patterns written before it in its translation unit, whatever else is
// linked in and whatever the order of static initialisation.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <vesk/test.hpp>

#include <vesk/detail/declaring.hpp>
#include <vesk/parameterised.hpp>
#include <vesk/typed.hpp>

namespace vesk::detail {

/// True when `Entry<N>` is a pattern: when it has been specialised (the
/// primary template is declared only). A pattern's number is always below
/// that of any instantiation that asks about it, so the answer never changes
/// within a translation unit.
template <template <int> class Entry, int N, typename = void>
struct PatternAt : std::false_type {};
template <template <int> class Entry, int N>
struct PatternAt<Entry, N, std::void_t<decltype(sizeof(Entry<N>))>> : std::true_type {};

template <typename T>
struct PatternTag {
  using type = T;
};

template <template <int> class Entry, int N, typename Visit>
void visit_pattern(Visit& visit) {
  if constexpr (PatternAt<Entry, N>::value) {
    visit(PatternTag<Entry<N>>{});
  }
}

/// Calls `visit` with a PatternTag of every pattern numbered below `Count`.
/// (An array's initialiser rather than a fold: a fold over thousands of
/// numbers would nest past a compiler's limit on expressions.)
template <template <int> class Entry, typename Visit, int... N>
void visit_patterns(Visit& visit, std::integer_sequence<int, N...> /*numbers*/) {
  const int visited[] = {0, (visit_pattern<Entry, N>(visit), 0)...};
  static_cast<void>(visited);
}

/// The declaration of the test `prefix::suite::name` made from a pattern,
/// at the pattern's position.
template <typename Pattern>
TestDeclaration pattern_declaration(const std::string& full_name) {
  return declaration_at(full_name, Pattern::vesk_where,
                        name_offset(Pattern::vesk_macro, Pattern::vesk_suite),
                        std::string_view(Pattern::vesk_name).size());
}

inline std::string pattern_name(std::string_view prefix, std::string_view suite,
                                std::string_view name) {
  return std::string(prefix) + "::" + std::string(suite) + "::" + std::string(name);
}

/// Registers every typed pattern of a suite numbered below `Count`, once per
/// type, as `prefix::suite::name::{type}`. `Unit` is a type of the
/// translation unit's own (unnamed namespace): GCC gives a template whose
/// only argument of that unit is a template (`Entry`) the same symbol in
/// every unit, so the linker would keep one unit's patterns for all.
template <template <int> class Entry, int Count, typename Unit, typename... Types>
struct TypedPatternRegistrar {
  explicit TypedPatternRegistrar(std::string_view prefix) {
    auto visit = [prefix](auto tag) {
      using Pattern = typename decltype(tag)::type;
      const std::string name = pattern_name(prefix, Pattern::vesk_suite, Pattern::vesk_name);
      static_cast<void>(
          TypedRegistrar<Pattern, Types...>(pattern_declaration<Pattern>(name), no_attribute));
    };
    visit_patterns<Entry>(visit, std::make_integer_sequence<int, Count>{});
  }
};

template <typename Pattern, typename Param>
std::optional<std::string> run_pattern_with(const void* value) {
  Pattern::run(*static_cast<const Param*>(value));
  return std::nullopt;
}

/// Registers every value pattern of a suite numbered below `Count`, once per
/// element of the values, as `prefix::suite::name::{label}`, each pattern
/// with its own copy of the values. `Unit` as for TypedPatternRegistrar.
template <template <int> class Entry, int Count, typename Unit>
struct ValuePatternRegistrar {
  template <typename Values>
  ValuePatternRegistrar(std::string_view prefix, const Values& values) {
    using Param = ParamFor<const Values&>;
    auto visit = [prefix, &values](auto tag) {
      using Pattern = typename decltype(tag)::type;
      const std::string name = pattern_name(prefix, Pattern::vesk_suite, Pattern::vesk_name);
      static_cast<void>(ParameterisedRegistrar<Param>(pattern_declaration<Pattern>(name),
                                                      &run_pattern_with<Pattern, Param>, values));
    };
    visit_patterns<Entry>(visit, std::make_integer_sequence<int, Count>{});
  }
  template <typename T>
  ValuePatternRegistrar(std::string_view prefix, std::initializer_list<T> values)
      : ValuePatternRegistrar(prefix, std::vector<T>(values)) {}
};

}  // namespace vesk::detail

// What a pattern keeps of where it was written, for the tests made from it.
#define VESK_DETAIL_PATTERN_WHERE(macro, suite, name) \
  static constexpr const char* vesk_macro = macro;    \
  static constexpr const char* vesk_suite = #suite;   \
  static constexpr const char* vesk_name = #name;     \
  static constexpr ::vesk::detail::Where vesk_where = VESK_DETAIL_HERE;

/// Writes a typed test body once, as `VESK_PATTERN_T(suite, name) { body }`:
/// the body reaches its type as `TypeParam`, as in VESK_TEST_T. It makes no
/// test by itself; each VESK_INSTANTIATE_T of the suite after it makes one
/// per type. Takes no attributes. Use at namespace scope, usually in a header.
#define VESK_PATTERN_T(suite, name)                              \
  VESK_DETAIL_NAMES_BEGIN                                        \
  namespace vesk_pattern_##suite {                               \
    namespace {                                                  \
    struct vesk_typed_##name {                                   \
      VESK_DETAIL_PATTERN_WHERE("VESK_PATTERN_T", suite, name)   \
      template <typename TypeParam>                              \
      [[maybe_unused]] static void run();                        \
    };                                                           \
    template <int N>                                             \
    struct vesk_typed_entry;                                     \
    template <>                                                  \
    struct vesk_typed_entry<__COUNTER__> : vesk_typed_##name {}; \
    }                                                            \
  }                                                              \
  VESK_DETAIL_NAMES_END                                          \
  template <typename TypeParam>                                  \
  void vesk_pattern_##suite::vesk_typed_##name::run()

/// Writes a value-parameterised test body once, as
/// `VESK_PATTERN_P(suite, name) { body }`: the body reaches its value as
/// `param`, a const reference, as in VESK_TEST_P. The value's type is that of
/// the values of each VESK_INSTANTIATE_P of the suite (the value of a
/// labelled element), named `ParamType` in the body: the body is a template
/// over it, so one pattern serves instantiations with values of different
/// types. It makes no test by itself. Takes no attributes. Use at namespace
/// scope, usually in a header.
#define VESK_PATTERN_P(suite, name)                              \
  VESK_DETAIL_NAMES_BEGIN                                        \
  namespace vesk_pattern_##suite {                               \
    namespace {                                                  \
    struct vesk_value_##name {                                   \
      VESK_DETAIL_PATTERN_WHERE("VESK_PATTERN_P", suite, name)   \
      template <typename ParamType>                              \
      [[maybe_unused]] static void run(const ParamType& param);  \
    };                                                           \
    template <int N>                                             \
    struct vesk_value_entry;                                     \
    template <>                                                  \
    struct vesk_value_entry<__COUNTER__> : vesk_value_##name {}; \
    }                                                            \
  }                                                              \
  VESK_DETAIL_NAMES_END                                          \
  template <typename ParamType>                                  \
  void vesk_pattern_##suite::vesk_value_##name::run([[maybe_unused]] const ParamType& param)

/// Makes one test per type of every VESK_PATTERN_T of `suite` written before
/// it in this translation unit, named `prefix::suite::name::{type}` after the
/// type as people write it. A suite may be instantiated in several files, and
/// several times in one, under different prefixes; one without a typed
/// pattern written before (a misspelt suite) does not compile. Use at
/// namespace scope.
#define VESK_INSTANTIATE_T(prefix, suite, ...)                                               \
  VESK_DETAIL_NAMES_BEGIN                                                                    \
  namespace vesk_instance_##prefix {                                                         \
    namespace vesk_suite_##suite {                                                           \
      namespace {                                                                            \
      struct vesk_typed_unit;                                                                \
      }                                                                                      \
      VESK_DETAIL_REGISTRAR_BEGIN                                                            \
      [[maybe_unused]] static const ::vesk::detail::TypedPatternRegistrar<                   \
          vesk_pattern_##suite::vesk_typed_entry, __COUNTER__, vesk_typed_unit, __VA_ARGS__> \
          vesk_typed_registrar(#prefix);                                                     \
      VESK_DETAIL_REGISTRAR_END                                                              \
    }                                                                                        \
  }                                                                                          \
  VESK_DETAIL_NAMES_END                                                                      \
  static_assert(true, "")

/// Makes one test per element of `values` from every VESK_PATTERN_P of
/// `suite` written before it in this translation unit, named
/// `prefix::suite::name::{label}`: the element's label when it is a
/// vesk::Labelled (see vesk::labelled), else its index from 0. `values` is
/// any range or a braced list, as for VESK_TEST_P, evaluated once when the
/// tests are registered. A suite may be instantiated in several files, and
/// several times in one, under different prefixes; one without a value
/// pattern written before (a misspelt suite) does not compile. Use at
/// namespace scope.
#define VESK_INSTANTIATE_P(prefix, suite, ...)                                  \
  VESK_DETAIL_NAMES_BEGIN                                                       \
  namespace vesk_instance_##prefix {                                            \
    namespace vesk_suite_##suite {                                              \
      namespace {                                                               \
      struct vesk_value_unit;                                                   \
      }                                                                         \
      VESK_DETAIL_REGISTRAR_BEGIN                                               \
      [[maybe_unused]] static const ::vesk::detail::ValuePatternRegistrar<      \
          vesk_pattern_##suite::vesk_value_entry, __COUNTER__, vesk_value_unit> \
          vesk_value_registrar(#prefix, __VA_ARGS__);                           \
      VESK_DETAIL_REGISTRAR_END                                                 \
    }                                                                           \
  }                                                                             \
  VESK_DETAIL_NAMES_END                                                         \
  static_assert(true, "")
