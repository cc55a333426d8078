// Value-parameterised tests: VESK_TEST_P declares one test per value of a
// range. Part of <vesk/test.hpp>.
//
//   VESK_TEST_P(parser, reads_numbers, {"0", "17", "-3"}) {
//     VESK_ASSERT(parse_number(param).has_value());
//   }
//   VESK_TEST_P(parser, reads_bases, vesk::labelled<int>({{"binary", 2}, {"hex", 16}})) { ... }
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <vesk/test.hpp>

namespace vesk {

/// A value of a parameterised test with the label its test is named after.
template <typename T>
struct Labelled {
  std::string label;
  T value;
};

/// Label–value pairs for VESK_TEST_P: `vesk::labelled<int>({{"zero", 0}, {"one", 1}})`.
template <typename T>
std::vector<Labelled<T>> labelled(std::initializer_list<Labelled<T>> pairs) {
  return pairs;
}

namespace detail {

template <typename Element>
struct ParamOf {
  using type = Element;
};
template <typename T>
struct ParamOf<Labelled<T>> {
  using type = T;
};

/// The type of the values, from the macro's arguments (values, then the
/// attributes). Only named in decltype, never called.
template <typename Values, typename... Attributes>
const Values& values_of(const Values& values, const Attributes&...);
template <typename T, typename... Attributes>
std::initializer_list<T> values_of(std::initializer_list<T> values, const Attributes&...);

/// What the body of a test over `Values` is handed: the element, or the
/// value of a labelled one.
template <typename Values>
using ParamFor = typename ParamOf<typename std::iterator_traits<decltype(std::begin(
    std::declval<std::remove_reference_t<Values>&>()))>::value_type>::type;

template <typename Element>
const std::string* label_of(const Element&) {
  return nullptr;
}
template <typename T>
const std::string* label_of(const Labelled<T>& element) {
  return &element.label;
}
template <typename Element>
const Element& value_of(const Element& element) {
  return element;
}
template <typename T>
const T& value_of(const Labelled<T>& element) {
  return element.value;
}

/// Where the values of every test made from values of type `Param` are
/// kept: never freed, since the registered tests refer to them until the
/// process ends, and held from static storage, so a leak checker sees them
/// kept. A deque keeps every value in place as more are added.
template <typename Param>
std::deque<Param>& kept_values() {
  static auto* const kept = new std::deque<Param>();
  return *kept;
}

/// Registers `declaration` once per value, as `{name}::{label}` (the label,
/// or the value's index), each test handed its own value. The values are
/// copied once, here, and kept for the life of the process.
template <typename Param>
class ParameterisedRegistrar {
 public:
  template <typename Values, typename... Attributes>
  ParameterisedRegistrar(const TestDeclaration& declaration,
                         std::optional<std::string> (*body)(const void*), const Values& values,
                         const Attributes&... attributes) {
    std::deque<Param>& kept = kept_values<Param>();
    const std::size_t first = kept.size();
    std::vector<std::string> labels;
    for (const auto& element : values) {
      const std::string* label = label_of(element);
      labels.push_back(label != nullptr ? *label : std::to_string(kept.size() - first));
      kept.push_back(value_of(element));
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const std::string name = std::string(declaration.name) + "::" + labels[i];
      TestDeclaration one = declaration;
      one.name = name;
      one.body_with_data = body;
      one.data = &kept[first + i];
      (attributes.apply(one), ...);
      register_test(one);
    }
  }
  template <typename... Attributes>
  ParameterisedRegistrar(const TestDeclaration& declaration,
                         std::optional<std::string> (*body)(const void*),
                         std::initializer_list<Param> values, const Attributes&... attributes)
      : ParameterisedRegistrar(declaration, body, std::vector<Param>(values), attributes...) {}
};

}  // namespace detail
}  // namespace vesk

/// Declares one test per element of `values`, named `suite::name::{label}`:
/// the element's label when it is a vesk::Labelled (see vesk::labelled),
/// else its index from 0. `values` is any range (a container, an array, a
/// braced list such as `{1, 2, 3}`), evaluated once when the tests are
/// registered; each element is copied then. The body, which follows in
/// braces, reaches its element as `param` (a const reference; the value of a
/// labelled element). Attributes may follow the values and apply to every
/// test. Use at namespace scope.
#define VESK_TEST_P(suite, name, ...)                                                            \
  VESK_DETAIL_NAMES_BEGIN                                                                        \
  namespace vesk_suite_##suite {                                                                 \
    using vesk_param_##name =                                                                    \
        ::vesk::detail::ParamFor<decltype(::vesk::detail::values_of(__VA_ARGS__))>;              \
    static void vesk_test_##name([[maybe_unused]] const vesk_param_##name& param);               \
    namespace vesk_declare_##name {                                                              \
      static std::optional<std::string> vesk_run(const void* value) {                            \
        vesk_test_##name(*static_cast<const vesk_param_##name*>(value));                         \
        return std::nullopt;                                                                     \
      }                                                                                          \
      VESK_DETAIL_REGISTRAR_BEGIN                                                                \
      [[maybe_unused]] static const ::vesk::detail::ParameterisedRegistrar<vesk_param_##name>    \
          vesk_registrar(                                                                        \
              ::vesk::detail::declaration_at(#suite "::" #name, VESK_DETAIL_HERE,                \
                                             ::vesk::detail::name_offset("VESK_TEST_P", #suite), \
                                             sizeof(#name) - 1),                                 \
              &vesk_run, __VA_ARGS__);                                                           \
      VESK_DETAIL_REGISTRAR_END                                                                  \
    }                                                                                            \
  }                                                                                              \
  VESK_DETAIL_NAMES_END                                                                          \
  void vesk_suite_##suite::vesk_test_##name([[maybe_unused]] const vesk_param_##name& param)
