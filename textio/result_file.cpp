// The result file: creating it, its records and cells, and closing it.
#include "textio/result_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>

#include "platform/files.h"
#include "textio/console.h"

namespace orvanel::textio {

std::string text_cell(std::string_view text) {
  std::string cell = "\"";
  for (const char c : text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  return cell + "\"";
}

std::string integer_cell(std::int32_t value) { return std::to_string(value); }

std::string single_cell(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  if (value == 0.0f) return "0";
  // As printf's "%.7g" in the C locale, whatever locale the process runs under.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                     std::chars_format::general, 7);
  return std::string(text, written.ptr);
}

ResultFile::ResultFile(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

Outcome<ResultFile> ResultFile::create(const std::string& name) {
  // Binary mode: line ends are written as CR LF explicitly, and nothing else is added.
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) {
    return Failure{"Error: the result file " + printable(name) + " could not be created: " +
                   platform::error_text(platform::open_error(name, errno))};
  }
  return ResultFile(file, name);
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
