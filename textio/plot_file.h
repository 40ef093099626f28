// The chart's file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "textio/outcome.h"

namespace orvanel::textio {

// Writes the chart to the file `name`, created or emptied. When it cannot be created or
// written in full, the failure names it and gives the system's reason.
std::optional<Failure> write_plot_file(const std::string& name, std::string_view svg);

}  // namespace orvanel::textio
