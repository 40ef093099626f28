// The Python module's engine: the library's split scan on a numpy array, without the GIL, with
// Ctrl+C and a progress callable served from the scan's progress reports.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "library/orvanel.h"

namespace py = pybind11;

namespace {

// The program's line without its "Error: " mark, as an exception carries it.
std::string without_mark(const std::string& message) {
  // Only a leading mark is removed: rfind from position 0 can match only at the start, so "Error:
  // too few objects" becomes "too few objects", while a message with "Error: " further in is kept
  // whole.
  const std::string mark = "Error: ";
  return message.rfind(mark, 0) == 0 ? message.substr(mark.size()) : message;
}

// Fills a new one-dimensional numpy array with one field of each split, in the splits' order. T is
// named at every call because a lambda converts to the function pointer only once T is known;
// deduction does not look through that conversion.
template <typename T>
py::array_t<T> array_of(const std::vector<orvanel::Split>& splits,
                        T (*field)(const orvanel::Split&)) {
  py::array_t<T> values(static_cast<py::ssize_t>(splits.size()));
  T* out = values.mutable_data();
  for (const orvanel::Split& split : splits) *out++ = field(split);
  return values;
}

// Builds the result as Python sees it. The split table is a dict of column arrays under the
// program's column names, and the zone tests and the zones are lists of tuples in field order.
py::dict result_dict(const orvanel::Result& result) {
  py::dict table;
  table["n1"] = array_of<std::int32_t>(result.splits, [](const orvanel::Split& s) { return s.n1; });
  table["n2"] = array_of<std::int32_t>(result.splits, [](const orvanel::Split& s) { return s.n2; });
  table["mrb"] = array_of<float>(result.splits, [](const orvanel::Split& s) { return s.mrb; });
  table["mrw"] = array_of<float>(result.splits, [](const orvanel::Split& s) { return s.mrw; });
  table["R"] = array_of<float>(result.splits, [](const orvanel::Split& s) { return s.r; });
  // p as the program's table and result file hold it, in single precision.
  table["p"] = array_of<float>(result.splits, [](const orvanel::Split& s) { return s.p_single; });
  table["p_scan"] =
      array_of<double>(result.splits, [](const orvanel::Split& s) { return s.p_scan; });
  table["T"] = array_of<double>(result.splits, [](const orvanel::Split& s) { return s.statistic; });
  py::list tests;
  for (const orvanel::ZoneTest& test : result.zone_tests) {
    tests.append(py::make_tuple(test.first, test.last, test.after, test.r, test.statistic, test.p,
                                test.accepted));
  }
  py::list zones;
  for (const orvanel::Zone& zone : result.zones)
    zones.append(py::make_tuple(zone.first, zone.last));
  py::dict out;
  out["table"] = table;
  // Unlike the R engine, which adds 1 for R's counting, best is passed as the library holds it; it
  // is None when the result has no best split.
  out["best"] = result.best ? py::object(py::int_(*result.best)) : py::object(py::none());
  out["zone_tests"] = tests;
  out["zones"] = zones;
  // pybind11's stl caster turns the vector of strings into a list of str.
  out["warnings"] = result.warnings;
  out["seed"] = result.seed;
  return out;
}

// x: a contiguous float64 or float32 array, 2-D (square, or with a distance method a table)
// or 1-D (condensed).
py::dict split_scan(const py::array& x, std::int64_t n, const std::vector<std::string>& labels,
                    const orvanel::Options& options, const py::object& progress) {
  orvanel::Matrix matrix;
  // The layout follows the array's shape and the options. A 1-D array is condensed whatever the
  // options say. A 2-D array is square unless a distance method is named, and then it is a table
  // whose column count is its second dimension.
  if (x.ndim() == 1) {
    matrix.layout = orvanel::Matrix::Layout::condensed;
  } else if (options.distance.empty()) {
    matrix.layout = orvanel::Matrix::Layout::square;
  } else {
    matrix.layout = orvanel::Matrix::Layout::table;
    matrix.columns = x.shape(1);
  }
  matrix.n = n;
  matrix.labels = labels;
  // size counts every element, so a 4-by-4 square gives 16 values and a 3-by-5 table 15. The spans
  // point into the array's own buffer, which x holds for the whole call.
  const auto size = static_cast<std::size_t>(x.size());
  // Only a float32 array is read as float. Any other dtype is read as float64, so the caller must
  // pass one of the two, contiguous, as the note above split_scan asks.
  if (py::isinstance<py::array_t<float>>(x)) {
    matrix.values = std::span<const float>(static_cast<const float*>(x.data()), size);
  } else {
    matrix.values = std::span<const double>(static_cast<const double*>(x.data()), size);
  }
  // Set when the scan stopped for a Python exception (KeyboardInterrupt, or one of `progress`),
  // which is then pending.
  bool python_error = false;
  // Runs on the scan's side with the GIL released, so it takes the GIL back before touching
  // Python. Returning false asks the scan to stop.
  const orvanel::ProgressCallback report = [&](const orvanel::Progress& done) {
    py::gil_scoped_acquire gil;
    // PyErr_CheckSignals runs Python's signal handlers. A non-zero result means one of them
    // raised, such as KeyboardInterrupt from Ctrl+C, and that exception stays set for the throw
    // after the scan.
    if (PyErr_CheckSignals() != 0) {
      python_error = true;
      return false;
    }
    if (progress.is_none()) return true;
    try {
      // The callable gets three arguments: splits done, splits in all, and the share of work done.
      progress(done.splits_done, done.splits, done.work_share);
    } catch (py::error_already_set& error) {
      // restore makes the callable's exception Python's current error again, so the bare
      // error_already_set thrown after the scan raises that same exception.
      error.restore();
      python_error = true;
      return false;
    }
    return true;
  };
  std::variant<orvanel::Result, orvanel::Error> outcome;
  {
    // The GIL is released only around the scan and is held again before the outcome is read;
    // report takes it back for each of its calls.
    py::gil_scoped_release release;
    outcome = orvanel::split_scan(matrix, options, report);
  }
  // A pending Python error outranks the outcome: it is raised even when the scan returned a result
  // or its own cancelled error.
  if (python_error) throw py::error_already_set();
  if (const orvanel::Error* error = std::get_if<orvanel::Error>(&outcome)) {
    const std::string message = without_mark(error->message);
    // Each error kind has its own Python exception: memory gives MemoryError, cancelled gives
    // KeyboardInterrupt and value gives ValueError, each carrying the message without its mark.
    switch (error->kind) {
      case orvanel::Error::Kind::memory:
        PyErr_SetString(PyExc_MemoryError, message.c_str());
        throw py::error_already_set();
      case orvanel::Error::Kind::cancelled:
        PyErr_SetString(PyExc_KeyboardInterrupt, message.c_str());
        throw py::error_already_set();
      case orvanel::Error::Kind::value:
        throw py::value_error(message);
    }
  }
  return result_dict(std::get<orvanel::Result>(outcome));
}

}  // namespace

PYBIND11_MODULE(_engine, module) {
  module.doc() = "The split scan engine of orvanel; use orvanel.split_scan.";
  // Options is exposed with a default constructor and read-write fields, so Python fills one field
  // by field and passes it to split_scan.
  py::class_<orvanel::Options>(module, "Options")
      .def(py::init<>())
      .def_readwrite("min_n1", &orvanel::Options::min_n1)
      .def_readwrite("min_n2", &orvanel::Options::min_n2)
      .def_readwrite("permutations", &orvanel::Options::permutations)
      .def_readwrite("seed", &orvanel::Options::seed)
      .def_readwrite("threads", &orvanel::Options::threads)
      .def_readwrite("zones", &orvanel::Options::zones)
      .def_readwrite("alpha", &orvanel::Options::alpha)
      .def_readwrite("zones_statistic", &orvanel::Options::zones_statistic)
      .def_readwrite("shared_permutations", &orvanel::Options::shared_permutations)
      .def_readwrite("distance", &orvanel::Options::distance)
      .def_readwrite("transform", &orvanel::Options::transform)
      .def_readwrite("binary", &orvanel::Options::binary);
  module.def("split_scan", &split_scan, py::arg("x"), py::arg("n"), py::arg("labels"),
             py::arg("options"), py::arg("progress"));
}
