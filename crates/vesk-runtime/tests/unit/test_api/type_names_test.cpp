// Typed tests are named after their types as people write them, whichever
// compiler spelled the type.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include <vesk/test.hpp>

namespace {

// Checks how a function signature, as a compiler writes it, becomes a readable type name. A table
// first gives readable_type_name signatures written out by hand, so the `[with T = ...]` and the
// `[T = ...]` form are both covered whichever compiler builds the test. Then type_name is called
// on real types, which covers the signatures of the compiler at hand.
struct Point {};

using vesk::detail::readable_type_name;

// The rows are plain text, so a type they mention, such as Pool, need not exist. `std::vector<int,
// std::allocator<int> >` shortens to `std::vector<int>` because that allocator is the default,
// while `Pool<int>` is not, so it stays and only the space between the closing brackets goes.
TEST(TypeNames, ReadTheWayPeopleWriteThem) {
  const struct {
    const char* signature;
    const char* name;
  } cases[] = {
      {"const char* f() [with T = int]", "int"},
      {"const char *f() [T = int]", "int"},
      {"const char* f() [with T = std::__cxx11::basic_string<char>]", "std::string"},
      {"const char *f() [T = std::basic_string<char>]", "std::string"},
      {"const char *f() [T = std::__1::basic_string<wchar_t>]", "std::wstring"},
      {"const char* f() [with T = std::basic_string_view<char16_t>]", "std::u16string_view"},
      {"const char* f() [with T = long unsigned int]", "unsigned long"},
      {"const char* f() [with T = long long unsigned int]", "unsigned long long"},
      {"const char* f() [with T = short int]", "short"},
      {"const char* f() [with T = const char* const]", "const char* const"},
      {"const char *f() [T = const char *const]", "const char* const"},
      {"const char* f() [with T = int [3]]", "int[3]"},
      {"const char* f() [with T = int (&)[3]]", "int (&)[3]"},
      {"const char *f() [T = int &&]", "int&&"},
      {"const char* f() [with T = {anonymous}::Point]", "(anonymous namespace)::Point"},
      {"const char *f() [T = (anonymous namespace)::Point]", "(anonymous namespace)::Point"},
      // libstdc++'s debug mode (_GLIBCXX_DEBUG) swaps in containers of its own.
      {"const char* f() [with T = std::__debug::vector<int, std::allocator<int> >]",
       "std::vector<int>"},
      {"const char* f() [with T = std::vector<std::__cxx11::basic_string<char> >]",
       "std::vector<std::string>"},
      // The arguments a template takes when none are given are left out,
      // also where a compiler writes them.
      {"const char* f() [with T = std::vector<int, std::allocator<int> >]", "std::vector<int>"},
      {"const char* f() [with T = std::vector<int, Pool<int> >]", "std::vector<int, Pool<int>>"},
      {"const char* f() [with T = std::tuple<int, std::__cxx11::basic_string<char, "
       "std::char_traits<char>, std::allocator<char> >&>]",
       "std::tuple<int, std::string&>"},
      {"const char* f() [with T = std::map<const char*, int, std::less<const char*>, "
       "std::allocator<std::pair<const char* const, int> > >]",
       "std::map<const char*, int>"},
      {"const char* f() [with T = std::unordered_map<int, long int, std::hash<int>, "
       "std::equal_to<int>, std::allocator<std::pair<const int, long int> > >]",
       "std::unordered_map<int, long>"},
      {"const char *f() [T = std::function<int (std::basic_string<char>)>]",
       "std::function<int(std::string)>"},
      {"const char* f() [with T = void (*)(int)]", "void (*)(int)"},
      {"const char* f() [with T = std::chrono::duration<long int, std::ratio<1, 1000> >]",
       "std::chrono::milliseconds"},
      {"const char *f() [T = std::chrono::duration<long>]", "std::chrono::seconds"},
  };
  // A row has no label, so a mismatch prints its signature; EXPECT_EQ lets the later rows run all
  // the same.
  for (const auto& c : cases) EXPECT_EQ(readable_type_name(c.signature), c.name) << c.signature;
}

TEST(TypeNames, ComeFromThisCompiler) {
  EXPECT_EQ(vesk::detail::type_name<std::string>(), "std::string");
  // The extra parentheses are needed: the preprocessor does not pair angle brackets, so the comma
  // between the map's arguments would split the macro's.
  EXPECT_EQ((vesk::detail::type_name<std::map<std::string, std::vector<int>>>()),
            "std::map<std::string, std::vector<int>>");
  // The type is given explicitly, not deduced from an argument, so its const and its reference
  // must both show in the name.
  EXPECT_EQ(vesk::detail::type_name<const Point&>(), "const (anonymous namespace)::Point&");
  EXPECT_EQ(vesk::detail::type_name<unsigned long>(), "unsigned long");
}

}  // namespace
