// The entry of a test program whose tests are registered with VESK_TEST: the
// library vesk::test_main, linked in place of a main of the program's own.
#include <vesk/test.hpp>

int main() {
  vesk::test_runner::test_main_registered();
}
