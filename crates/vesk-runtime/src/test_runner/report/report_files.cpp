// Opening, feeding and committing the report files together.
#include "test_runner/report/report_files.hpp"

#include "test_runner/report/formats/ci_junit.hpp"

namespace vesk::test_runner {

// Opens a file and builds a format for each request, joins the formats into one event receiver,
// and ends by committing or discarding the files together. Each format writes through a pointer
// into its file, so events must stop before commit_all or discard_all destroys the files.
int ReportFiles::open(const std::vector<ReportRequest>& requests, const FormatContext& console,
                      bool continued) {
  if (requests.empty()) return 0;
  const CiSuiteIdentity identity = CiSuiteIdentity::of_this_process();
  for (const ReportRequest& request : requests) {
    auto created = ReportFile::create(request.path, continued);
    if (const int* error = std::get_if<int>(&created)) {
      failed_path_ = request.path;
      discard_all();
      return *error;
    }
    files_.push_back(std::move(std::get<std::unique_ptr<ReportFile>>(created)));
    FormatContext context = console;
    // The file sits behind a unique_ptr, so this address holds when files_ grows.
    context.out = &files_.back()->out();
    formats_.push_back(make_report_file_formatter(request.format, context, identity));
  }
  return 0;
}

Formatter* ReportFiles::beside(Formatter* console) {
  if (formats_.empty()) return console;
  std::vector<Formatter*> all{console};
  for (const auto& format : formats_) all.push_back(format.get());
  // Owned here: a second call destroys the receiver the first one returned.
  fan_out_ = std::make_unique<FanOutFormatter>(std::move(all));
  return fan_out_.get();
}

Formatter* ReportFiles::files_only() {
  if (formats_.empty()) return nullptr;
  if (files_only_) return files_only_.get();
  std::vector<Formatter*> all;
  for (const auto& format : formats_) all.push_back(format.get());
  files_only_ = std::make_unique<FanOutFormatter>(std::move(all));
  return files_only_.get();
}

int ReportFiles::commit_all(ReportFile::StopWaiting stop_waiting) {
  int first_error = 0;
  for (const auto& file : files_) {
    const int error = file->commit(stop_waiting);
    if (first_error == 0) first_error = error;
  }
  files_.clear();
  return first_error;
}

void ReportFiles::discard_all() {
  for (const auto& file : files_) file->discard();
  files_.clear();
}

}  // namespace vesk::test_runner
