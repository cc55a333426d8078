// Value-parameterised tests: VESK_TEST_P declares one test per value of a
// range. Part of <vesk/test.hpp>.
//
//   VESK_TEST_P(parser, reads_numbers, {"0", "17", "-3"}) {
//     VESK_ASSERT(parse_number(param).has_value());
//   }
//   VESK_TEST_P(parser, reads_bases, vesk::labelled<int>({{"binary", 2}, {"hex", 16}})) { ... }
#pragma once

#include <cstddef>
#include <initializer_list>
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

/// The type an iterator's elements have, as the standard's iterator traits
/// tell it: the iterator's own `value_type` (a `bool` for a vector of them,
/// not its proxy), else what a pointer points at.
template <typename Iterator, typename = void>
struct iterator_value {
  using type = std::remove_cv_t<std::remove_reference_t<decltype(*std::declval<Iterator&>())>>;
};
template <typename Iterator>
struct iterator_value<Iterator, std::void_t<typename Iterator::value_type>> {
  using type = typename Iterator::value_type;
};

/// What the body of a test over `Values` is handed: the element, or the
/// value of a labelled one.
template <typename Values>
using ParamFor = typename ParamOf<typename iterator_value<decltype(std::begin(
    std::declval<std::remove_reference_t<Values>&>()))>::type>::type;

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

/// A copy of a parameterised test's value, linked to the one kept before it.
template <typename Param>
struct KeptValue {
  KeptValue(const Param& kept, const KeptValue* before) : value(kept), earlier(before) {}
  Param value;
  const KeptValue* earlier;
};

/// Copies `value` for the life of the process: the registered test refers
/// to it until the end. Never freed, and linked from static storage, so a
/// leak checker sees every copy kept.
template <typename Param>
const Param& keep(const Param& value) {
  static const KeptValue<Param>* last = nullptr;
  last = new KeptValue<Param>(value, last);
  return last->value;
}

/// Registers `declaration` once per value, as `{name}::{label}` (the label,
/// or the value's index), each test handed its own copy of its value.
template <typename Param>
class ParameterisedRegistrar {
 public:
  template <typename Values, typename... Attributes>
  ParameterisedRegistrar(const TestDeclaration& declaration,
                         std::optional<std::string> (*body)(const void*), const Values& values,
                         const Attributes&... attributes) {
    add(declaration, body, values, attributes...);
  }
  template <typename... Attributes>
  ParameterisedRegistrar(const TestDeclaration& declaration,
                         std::optional<std::string> (*body)(const void*),
                         std::initializer_list<Param> values, const Attributes&... attributes) {
    add(declaration, body, values, attributes...);
  }

 private:
  template <typename Values, typename... Attributes>
  static void add(const TestDeclaration& declaration,
                  std::optional<std::string> (*body)(const void*), const Values& values,
                  const Attributes&... attributes) {
    std::size_t index = 0;
    for (const auto& element : values) {
      const std::string* label = label_of(element);
      const std::string name = std::string(declaration.name) +
                               "::" + (label != nullptr ? *label : std::to_string(index));
      TestDeclaration one = declaration;
      one.name = name;
      one.body_with_data = body;
      one.data = &keep<Param>(value_of(element));
      (attributes.apply(one), ...);
      register_test(one);
      ++index;
    }
  }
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
