// The result file: creating it, its records, and closing it.
#include "textio/result_file.h"

#include <cerrno>

#include "platform/files.h"
#include "textio/console.h"

namespace orvanel::textio {

ResultFile::ResultFile(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

Outcome<ResultFile> ResultFile::create(const std::string& name) {
  // The name is copied before the file is opened: memory that runs out then leaves no file
  // open behind (one that Windows would not let be removed).
  std::string kept_name = name;
  // Binary mode: line ends are written as CR LF explicitly, and nothing else is added.
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) {
    return Failure{"Error: the result file " + printable(name) + " could not be created: " +
                   platform::error_text(platform::open_error(name, errno))};
  }
  return ResultFile(file, std::move(kept_name));
}

void ResultFile::write_record(const std::vector<std::string>& cells) {
  std::string record;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) record += ',';
    record += cells[k];
  }
  record += "\r\n";
  // Handed to the system at once: a run ended by a signal (a batch system's time limit, Ctrl+C)
  // keeps every record whose row was shown. One write per split costs nothing next to the
  // split's permutations.
  if (std::fwrite(record.data(), 1, record.size(), file_.get()) != record.size() ||
      std::fflush(file_.get()) != 0) {
    write_failed_ = true;
  }
}

bool ResultFile::close() {
  bool complete = !write_failed_;
  if (std::fclose(file_.release()) != 0) complete = false;
  return complete;
}

std::string ResultFile::incomplete_message() const {
  return "Error: the result file " + printable(name_) + " could not be written completely";
}

}  // namespace orvanel::textio
