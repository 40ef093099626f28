// The comma-separated result file: records of quoted text cells and bare number cells.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/outcome.h"
#include "textio/result_cells.h"

namespace orvanel::textio {

class ResultFile {
 public:
  // Creates the file, or empties it when it exists. One that cannot be created gives the
  // failure that names it and the system's reason.
  static Outcome<ResultFile> create(const std::string& name);

  // Writes the cells joined by commas, then CR LF, and hands the record to the system before it
  // returns.
  void write_record(const std::vector<std::string>& cells);

  // Closes the file. False when some bytes did not reach it
  // (a full disk, the file size limit), which the line from incomplete_message() tells.
  bool close();
  std::string incomplete_message() const;

 private:
  ResultFile(std::FILE* file, std::string name);

  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::string name_;
  bool write_failed_ = false;
};

}  // namespace orvanel::textio
