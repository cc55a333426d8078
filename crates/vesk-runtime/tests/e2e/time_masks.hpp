// Masks for the measured times in reports: each keeps the text around the
// number and hands the numbers back, so a test can still bound them.
#pragma once

#include <charconv>
#include <regex>
#include <string>
#include <vector>

namespace vesk::e2e {

/// Replaces group 1 of every match of `pattern` with "{S}" and appends the
/// replaced numbers, in seconds, to `seconds` when it is given.
inline std::string mask_seconds(const std::string& text, const std::regex& pattern,
                                std::vector<double>* seconds = nullptr) {
  std::string result;
  auto copied_up_to = text.cbegin();
  for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern);
       match != std::sregex_iterator(); ++match) {
    const std::ssub_match& number = (*match)[1];
    result.append(copied_up_to, number.first).append("{S}");
    copied_up_to = number.second;
    if (seconds != nullptr) {
      double value = -1;
      std::from_chars(&*number.first, &*number.first + number.length(), value);
      seconds->push_back(value);
    }
  }
  result.append(copied_up_to, text.cend());
  return result;
}

/// The time suffix of the pretty report and the log file: " <0.004s>".
inline std::string mask_time_suffixes(const std::string& text,
                                      std::vector<double>* seconds = nullptr) {
  static const std::regex suffix(" <([0-9]+\\.[0-9]{3})s>");
  return mask_seconds(text, suffix, seconds);
}

/// The "exec_time" members of json event lines: "exec_time": 0.001034533
inline std::string mask_json_exec_times(const std::string& text,
                                        std::vector<double>* seconds = nullptr) {
  static const std::regex member("\"exec_time\": ([0-9]+(?:\\.[0-9]+)?)[ ,]");
  return mask_seconds(text, member, seconds);
}

/// The time attributes of junit testcases: time="0.150219426"
inline std::string mask_junit_times(const std::string& text,
                                    std::vector<double>* seconds = nullptr) {
  // Attribute values hold no raw quotation mark, but may hold ">".
  static const std::regex attribute(
      "<testcase classname=\"[^\"]*\" name=\"[^\"]*\" time=\"([0-9]+(?:\\.[0-9]+)?)\"");
  return mask_seconds(text, attribute, seconds);
}

}  // namespace vesk::e2e
