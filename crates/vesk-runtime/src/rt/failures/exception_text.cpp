// Naming the exception being handled. The type comes from the C++ runtime's
// record of the exception, so it is known for every type, std::exception or not.
#include "rt/failures/exception_text.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "rt/failures/panic.hpp"
#include "rt/failures/test_record.hpp"

namespace vesk::rt {

std::string demangled(const char* name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 ? std::string(readable.get()) : std::string(name);
}

ExceptionText current_exception_text() {
  ExceptionText text;
  const std::type_info* type = abi::__cxa_current_exception_type();
  text.type = type != nullptr ? demangled(type->name()) : "an unknown type";
  try {
    throw;
  } catch (const std::exception& exception) {
    text.what = exception.what();
  } catch (...) {
  }
  return text;
}

bool current_exception_is_unwinding() {
  try {
    throw;
  } catch (const PanicUnwind&) {
    return true;
  } catch (const SkipUnwind&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vesk::rt
