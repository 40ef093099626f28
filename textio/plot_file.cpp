// Writing the chart's file.
#include "textio/plot_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "textio/console.h"

namespace orvanel::textio {

std::optional<Failure> write_plot_file(const std::string& name, std::string_view svg) {
  const auto failure = [&] {
    return Failure{"Error: the plot file " + printable(name) +
                   " could not be written: " + platform::error_text(errno)};
  };
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return failure();
  const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return std::nullopt;
  // The write's own reason when it failed; a full disk often shows only at the close.
  if (!written) errno = write_error;
  return failure();
}

}  // namespace orvanel::textio
