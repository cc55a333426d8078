// No <ostream> here, directly or through another header: the value texts
// must come out as where it is included.
#include "test_api/value_texts_without_ostream.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>
#include <vesk/assert.hpp>

namespace without_ostream {
namespace {

template <typename T, typename = void>
struct is_defined : std::false_type {};
template <typename T>
struct is_defined<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};
static_assert(!is_defined<std::ostream>::value,
              "this file shows values where std::ostream is only declared");

struct Opaque {};

}  // namespace

std::vector<std::pair<std::string, std::string>> value_texts() {
  using vesk::detail::value_text;
  return {
      {value_text(std::string("a\tb")), "\"a\\tb\""},
      {value_text(std::string_view("view")), "\"view\""},
      {value_text("literal"), "\"literal\""},
      {value_text(-3), "-3"},
      {value_text(0.5), "0.5"},
      {value_text(std::vector<std::string>{"a", "b"}), "[\"a\", \"b\"]"},
      {value_text(std::map<int, bool>{{1, true}}), "{1: true}"},
      {value_text(std::optional<int>{4}), "4"},
      {value_text(std::variant<int, std::string>{7}), "7"},
      {value_text(std::tuple<int, char>{1, 'c'}), "(1, c)"},
      {value_text(Streamed{7}), "Streamed#7"},
      {value_text(std::vector<Streamed>{{1}, {2}}), "[Streamed#1, Streamed#2]"},
      {value_text(named_two), "named two"},
      {value_text(Opaque{}), "<value of type `without_ostream::(anonymous namespace)::Opaque`>"},
  };
}

}  // namespace without_ostream
