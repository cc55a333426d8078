// How failure reports show values. The rules, first match wins:
//
//   a `vesk_print(std::ostream&, const T&)` found by argument-dependent lookup
//   nullptr and null pointers           nullptr
//   bool                                true, false
//   char                                the character; other character types
//                                       and (un)signed char as numbers
//   integers, floating point            decimal; floating point as the
//                                       shortest text that reads back the same
//   char pointers and arrays            their text, quoted and escaped
//   std::byte                           0x2a
//   enumerations                        operator<< where one is declared for
//                                       the type, else `Type(underlying value)`
//   other pointers, smart pointers      the address in hex
//   text (anything that converts to
//   std::string_view)                   quoted and escaped
//   std::optional                       the value, or nullopt
//   std::variant                        the value it holds
//   std::chrono::duration               the count and its unit (150ms)
//   std::filesystem::path               its text, quoted
//   std::error_code                     category:value (message)
//   anything with operator<<            what operator<< writes (one that
//                                       takes the type's conversion to a
//                                       number counts where the file has
//                                       included <ostream> itself)
//   ranges                              [1, 2, 3], maps {k: v}; the first
//                                       `range_print_limit` elements, then
//                                       "... N more"
//   pairs, tuples                       (a, b)
//   anything else                       <value of type `T`>
//
// The heavy work (number texts, escaping, streams) is done by the library;
// this header only picks the rule, so it costs little to include: it needs
// std::ostream declared, not defined, since an operator<< written for a type
// takes the stream by reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vesk::detail {

/// Ranges longer than this show their first elements and a count of the rest.
inline constexpr std::size_t range_print_limit = 32;

// Text pieces written by the library.
void append_quoted(std::string& out, std::string_view text);
void append_c_string(std::string& out, const char* text, std::size_t capacity);
void append_signed(std::string& out, long long value);
void append_unsigned(std::string& out, unsigned long long value);
void append_floating(std::string& out, double value);
void append_address(std::string& out, std::uintptr_t address);
void append_byte(std::string& out, unsigned char value);
void append_duration_unit(std::string& out, std::intmax_t numerator, std::intmax_t denominator);
void append_more(std::string& out, std::size_t hidden);
/// The type named in `signature`, the compiler's text of `type_signature<T>()`.
void append_type_name(std::string& out, const char* signature);
void append_unprintable(std::string& out, const char* signature);
/// Runs `write` on a stream whose text is appended to `out`.
void append_streamed(std::string& out, void (*write)(std::ostream&, const void*),
                     const void* value);

/// The compiler's text for a function naming T; type names come from here,
/// so they need no run-time type information.
template <typename T>
const char* type_signature() {
  return __PRETTY_FUNCTION__;
}

/// `value` as a `To`, without a cast when it already is one.
template <typename To, typename From>
constexpr To convert(const From& value) {
  if constexpr (std::is_same_v<To, From>) {
    return value;
  } else {
    return static_cast<To>(value);
  }
}

template <typename T>
struct is_character
    : std::bool_constant<std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
#if defined(__cpp_char8_t)
                         std::is_same_v<T, char8_t> ||
#endif
                         std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>> {
};

/// Integers that compare by value whatever their signedness.
template <typename T>
inline constexpr bool is_plain_integer =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !is_character<T>::value;

/// A char pointer or array: text ending at its first zero.
template <typename T>
inline constexpr bool is_c_string =
    (std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>) ||
    (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);

template <typename T, typename = void>
struct has_custom_print : std::false_type {};
template <typename T>
struct has_custom_print<
    T, std::void_t<decltype(vesk_print(std::declval<std::ostream&>(), std::declval<const T&>()))>>
    : std::true_type {};

template <typename T, typename = void>
struct is_streamable : std::false_type {};
template <typename T>
struct is_streamable<
    T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

// An operator<< written for the type itself: an unscoped enumeration would
// otherwise count as streamable through its conversion to int.
template <typename T, typename = void>
struct has_own_stream_operator : std::false_type {};
template <typename T>
struct has_own_stream_operator<
    T, std::void_t<decltype(operator<<(std::declval<std::ostream&>(), std::declval<const T&>()))>>
    : std::true_type {};

namespace range_access {
using std::begin;
using std::end;
template <typename T>
auto begin_of(const T& range) -> decltype(begin(range)) {
  return begin(range);
}
template <typename T>
auto end_of(const T& range) -> decltype(end(range)) {
  return end(range);
}
}  // namespace range_access

template <typename T, typename = void>
struct is_range : std::false_type {};
template <typename T>
struct is_range<T, std::void_t<decltype(range_access::begin_of(std::declval<const T&>()) !=
                                        range_access::end_of(std::declval<const T&>()))>>
    : std::true_type {};

template <typename T, typename = void>
struct is_map : std::false_type {};
template <typename T>
struct is_map<T, std::void_t<typename T::key_type, typename T::mapped_type>> : std::true_type {};

template <typename T, typename = void>
struct is_tuple_like : std::false_type {};
template <typename T>
struct is_tuple_like<T, std::void_t<decltype(std::tuple_size<T>::value)>> : std::true_type {};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T, typename = void>
struct is_variant : std::false_type {};
template <typename T>
struct is_variant<T, std::void_t<decltype(std::declval<const T&>().index()),
                                 decltype(std::declval<const T&>().valueless_by_exception())>>
    : std::true_type {};

template <typename T, typename = void>
struct is_duration : std::false_type {};
template <typename T>
struct is_duration<T,
                   std::void_t<typename T::rep, decltype(T::period::num), decltype(T::period::den),
                               decltype(std::declval<const T&>().count())>> : std::true_type {};

template <typename T, typename = void>
struct is_path : std::false_type {};
template <typename T>
struct is_path<T, std::void_t<decltype(std::declval<const T&>().native()),
                              decltype(std::declval<const T&>().root_name()),
                              decltype(std::declval<const T&>().string())>> : std::true_type {};

template <typename T, typename = void>
struct is_error_code : std::false_type {};
template <typename T>
struct is_error_code<T, std::void_t<decltype(std::declval<const T&>().value()),
                                    decltype(std::declval<const T&>().category().name()),
                                    decltype(std::declval<const T&>().message())>>
    : std::true_type {};

template <typename T, typename = void>
struct is_smart_pointer : std::false_type {};
template <typename T>
struct is_smart_pointer<
    T, std::void_t<typename T::element_type, decltype(std::declval<const T&>().get())>>
    : std::bool_constant<std::is_pointer_v<decltype(std::declval<const T&>().get())>> {};

template <typename T>
void append_value(std::string& out, const T& value);

template <typename T>
void write_custom(std::ostream& out, const void* value) {
  vesk_print(out, *static_cast<const T*>(value));
}

template <typename T>
void write_streamed(std::ostream& out, const void* value) {
  out << *static_cast<const T*>(value);
}

template <typename T>
void append_integer(std::string& out, T value) {
  if constexpr (std::is_signed_v<T>) {
    append_signed(out, convert<long long>(value));
  } else {
    append_unsigned(out, convert<unsigned long long>(value));
  }
}

template <typename T>
void append_pointer(std::string& out, T* pointer) {
  if (pointer == nullptr) {
    out.append("nullptr");
  } else {
    append_address(out, reinterpret_cast<std::uintptr_t>(pointer));
  }
}

template <typename Range>
void append_range(std::string& out, const Range& range) {
  constexpr bool map = is_map<Range>::value;
  out.push_back(map ? '{' : '[');
  std::size_t shown = 0;
  std::size_t hidden = 0;
  for (const auto& element : range) {
    if (shown == range_print_limit) {
      ++hidden;
      continue;
    }
    if (shown != 0) out.append(", ");
    if constexpr (map) {
      append_value(out, element.first);
      out.append(": ");
      append_value(out, element.second);
    } else {
      append_value(out, element);
    }
    ++shown;
  }
  if (hidden != 0) append_more(out, hidden);
  out.push_back(map ? '}' : ']');
}

template <typename Tuple, std::size_t... Index>
void append_tuple(std::string& out, [[maybe_unused]] const Tuple& tuple,
                  std::index_sequence<Index...>) {
  using std::get;
  out.push_back('(');
  ((out.append(Index == 0 ? "" : ", "), append_value(out, get<Index>(tuple))), ...);
  out.push_back(')');
}

/// Appends how a failure report shows `value` (see the rules above).
template <typename T>
void append_value(std::string& out, const T& value) {
  if constexpr (has_custom_print<T>::value) {
    append_streamed(out, &write_custom<T>, &value);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out.append("nullptr");
  } else if constexpr (std::is_same_v<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (std::is_same_v<T, char>) {
    out.push_back(value);
  } else if constexpr (is_character<T>::value) {
    append_unsigned(out, static_cast<unsigned long long>(value));
  } else if constexpr (std::is_integral_v<T>) {
    append_integer(out, value);
  } else if constexpr (std::is_floating_point_v<T>) {
    append_floating(out, convert<double>(value));
  } else if constexpr (is_c_string<T>) {
    append_c_string(out, value, std::is_array_v<T> ? std::extent_v<T> : SIZE_MAX);
  } else if constexpr (std::is_same_v<T, std::byte>) {
    append_byte(out, static_cast<unsigned char>(value));
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (has_own_stream_operator<T>::value) {
      append_streamed(out, &write_streamed<T>, &value);
    } else {
      append_type_name(out, type_signature<T>());
      out.push_back('(');
      append_integer(out, static_cast<std::underlying_type_t<T>>(value));
      out.push_back(')');
    }
  } else if constexpr (std::is_pointer_v<T>) {
    append_pointer(out, value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    const std::string_view text = value;
    append_quoted(out, text);
  } else if constexpr (is_optional<T>::value) {
    if (value) {
      append_value(out, *value);
    } else {
      out.append("nullopt");
    }
  } else if constexpr (std::is_same_v<T, std::nullopt_t>) {
    out.append("nullopt");
  } else if constexpr (is_variant<T>::value) {
    if (value.valueless_by_exception()) {
      out.append("valueless");
    } else {
      visit([&out](const auto& held) { append_value(out, held); }, value);
    }
  } else if constexpr (is_duration<T>::value) {
    append_value(out, value.count());
    append_duration_unit(out, T::period::num, T::period::den);
  } else if constexpr (is_path<T>::value) {
    append_quoted(out, value.string());
  } else if constexpr (is_error_code<T>::value) {
    out.append(value.category().name()).append(":");
    append_integer(out, value.value());
    out.append(" (").append(value.message()).append(")");
  } else if constexpr (is_smart_pointer<T>::value) {
    append_pointer(out, value.get());
  } else if constexpr (is_streamable<T>::value) {
    append_streamed(out, &write_streamed<T>, &value);
  } else if constexpr (is_range<T>::value) {
    append_range(out, value);
  } else if constexpr (is_tuple_like<T>::value) {
    append_tuple(out, value, std::make_index_sequence<std::tuple_size<T>::value>());
  } else {
    append_unprintable(out, type_signature<T>());
  }
}

/// How a failure report shows `value`.
template <typename T>
std::string value_text(const T& value) {
  std::string out;
  append_value(out, value);
  return out;
}

/// A char pointer or array that was compared by address: the address, then
/// its text unless it is null (`0x55d0c3a0 "abc"`).
template <typename T>
std::string address_and_text(const T& value) {
  const char* const pointer = value;
  std::string out;
  append_pointer(out, pointer);
  if (pointer != nullptr) {
    out.push_back(' ');
    append_value(out, value);
  }
  return out;
}

}  // namespace vesk::detail
