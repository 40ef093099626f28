// The R package's engine: the library's split scan on a numeric vector, with R's interrupt
// (Ctrl+C, Esc) and a text progress bar served from the scan's progress reports.
#include <chrono>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "library/orvanel.h"

#define R_NO_REMAP
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

namespace {

using Clock = std::chrono::steady_clock;

// A run that lasts longer than this gets a progress bar.
constexpr double kBarAfterSeconds = 1.0;
constexpr int kBarWidth = 50;

void check_interrupt(void*) { R_CheckUserInterrupt(); }

// True when the user asked to interrupt: R_CheckUserInterrupt inside R_ToplevelExec, so that
// the interrupt does not jump over the scan's C++ frames.
bool interrupt_pending() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

// "|=====     |  45%" on standard error, once the run has lasted a second.
class ProgressBar {
 public:
  explicit ProgressBar(bool wanted) : wanted_(wanted), start_(Clock::now()) {}
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() {
    if (shown_) REprintf("\r%*s\r", kBarWidth + 8, "");
  }

  void show(double share) {
    if (!wanted_) return;
    if (!shown_ &&
        std::chrono::duration<double>(Clock::now() - start_).count() < kBarAfterSeconds) {
      return;
    }
    shown_ = true;
    const int filled = static_cast<int>(share * kBarWidth);
    const std::string bar = std::string(static_cast<std::size_t>(filled), '=') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), ' ');
    REprintf("\r|%s| %3d%%", bar.c_str(), static_cast<int>(share * 100));
  }

 private:
  bool wanted_;
  Clock::time_point start_;
  bool shown_ = false;
};

SEXP string_vector(const std::vector<std::string>& texts) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(texts.size())));
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SET_STRING_ELT(out, static_cast<R_xlen_t>(k), Rf_mkCharCE(texts[k].c_str(), CE_UTF8));
  }
  UNPROTECT(1);
  return out;
}

// A named list of the given elements, each already protected by the caller.
SEXP named_list(const std::vector<const char*>& names, const std::vector<SEXP>& elements) {
  const auto count = static_cast<R_xlen_t>(names.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, count));
  SEXP out_names = PROTECT(Rf_allocVector(STRSXP, count));
  for (R_xlen_t k = 0; k < count; ++k) {
    SET_VECTOR_ELT(out, k, elements[static_cast<std::size_t>(k)]);
    SET_STRING_ELT(out_names, k, Rf_mkChar(names[static_cast<std::size_t>(k)]));
  }
  Rf_setAttrib(out, R_NamesSymbol, out_names);
  UNPROTECT(2);
  return out;
}

// A vector of one field of every item: logical for bool, integer for int, double otherwise.
template <typename Item, typename Field>
SEXP column(const std::vector<Item>& items, Field field) {
  using Value = std::invoke_result_t<Field, const Item&>;
  constexpr SEXPTYPE type = std::is_same_v<Value, bool> ? LGLSXP
                            : std::is_integral_v<Value> ? INTSXP
                                                        : REALSXP;
  SEXP out = PROTECT(Rf_allocVector(type, static_cast<R_xlen_t>(items.size())));
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Value value = field(items[k]);
    if constexpr (type == LGLSXP) {
      LOGICAL(out)[k] = value ? TRUE : FALSE;
    } else if constexpr (type == INTSXP) {
      INTEGER(out)[k] = value;
    } else {
      REAL(out)[k] = static_cast<double>(value);
    }
  }
  UNPROTECT(1);
  return out;
}

SEXP result_list(const orvanel::Result& result) {
  using orvanel::Split;
  using orvanel::ZoneTest;
  const std::vector<Split>& s = result.splits;
  SEXP table =
      PROTECT(named_list({"n1", "n2", "mrb", "mrw", "R", "p", "p_scan", "T"},
                         {PROTECT(column(s, [](const Split& x) { return x.n1; })),
                          PROTECT(column(s, [](const Split& x) { return x.n2; })),
                          PROTECT(column(s, [](const Split& x) { return x.mrb; })),
                          PROTECT(column(s, [](const Split& x) { return x.mrw; })),
                          PROTECT(column(s, [](const Split& x) { return x.r; })),
                          // p as the program's table and result file hold it, in single precision.
                          PROTECT(column(s, [](const Split& x) { return x.p_single; })),
                          PROTECT(column(s, [](const Split& x) { return x.p_scan; })),
                          PROTECT(column(s, [](const Split& x) { return x.statistic; }))}));
  const std::vector<ZoneTest>& t = result.zone_tests;
  SEXP tests =
      PROTECT(named_list({"first", "last", "after", "R", "T", "p", "accepted"},
                         {PROTECT(column(t, [](const ZoneTest& x) { return x.first; })),
                          PROTECT(column(t, [](const ZoneTest& x) { return x.last; })),
                          PROTECT(column(t, [](const ZoneTest& x) { return x.after; })),
                          PROTECT(column(t, [](const ZoneTest& x) { return x.r; })),
                          PROTECT(column(t, [](const ZoneTest& x) { return x.statistic; })),
                          PROTECT(column(t, [](const ZoneTest& x) { return x.p; })),
                          PROTECT(column(t, [](const ZoneTest& x) { return x.accepted; }))}));
  const std::vector<orvanel::Zone>& z = result.zones;
  SEXP zones = PROTECT(named_list(
      {"first", "last"}, {PROTECT(column(z, [](const orvanel::Zone& x) { return x.first; })),
                          PROTECT(column(z, [](const orvanel::Zone& x) { return x.last; }))}));
  SEXP out = named_list(
      {"table", "best", "zone_tests", "zones", "warnings", "seed"},
      {table,
       PROTECT(Rf_ScalarInteger(result.best ? static_cast<int>(*result.best) + 1 : NA_INTEGER)),
       tests, zones, PROTECT(string_vector(result.warnings)),
       PROTECT(Rf_ScalarInteger(result.seed))});
  UNPROTECT(23);
  return out;
}

SEXP error_list(const char* kind, const std::string& message) {
  SEXP out = named_list({"error", "kind"},
                        {PROTECT(string_vector({message})), PROTECT(Rf_mkString(kind))});
  UNPROTECT(2);
  return out;
}

const char* kind_name(orvanel::Error::Kind kind) {
  switch (kind) {
    case orvanel::Error::Kind::memory:
      return "memory";
    case orvanel::Error::Kind::cancelled:
      return "interrupt";
    case orvanel::Error::Kind::value:
      break;
  }
  return "value";
}

std::string string_of(SEXP text) {
  return Rf_length(text) == 0 ? std::string()
                              : std::string(Rf_translateCharUTF8(STRING_ELT(text, 0)));
}

}  // namespace

// values: the dissimilarities (double), condensed or a square matrix row by row, or a table row
// by row; n; condensed; columns: the table's, 0 for dissimilarities; labels (character);
// options: a list as split_scan builds it; progress: whether to show the bar.
// Returns list(table, best, zone_tests, zones, warnings, seed), or list(error, kind).
extern "C" SEXP orvanel_split_scan(SEXP values, SEXP n, SEXP condensed, SEXP columns, SEXP labels,
                                   SEXP options, SEXP progress) {
  orvanel::Matrix matrix;
  matrix.columns = static_cast<std::int64_t>(Rf_asReal(columns));
  matrix.layout = matrix.columns > 0                ? orvanel::Matrix::Layout::table
                  : Rf_asLogical(condensed) == TRUE ? orvanel::Matrix::Layout::condensed
                                                    : orvanel::Matrix::Layout::square;
  matrix.n = static_cast<std::int64_t>(Rf_asReal(n));
  matrix.values = std::span<const double>(REAL(values), static_cast<std::size_t>(XLENGTH(values)));
  for (R_xlen_t k = 0; k < XLENGTH(labels); ++k) {
    matrix.labels.emplace_back(Rf_translateCharUTF8(STRING_ELT(labels, k)));
  }
  const auto element = [&](int k) { return VECTOR_ELT(options, k); };
  orvanel::Options chosen;
  chosen.min_n1 = Rf_asInteger(element(0));
  chosen.min_n2 = Rf_asInteger(element(1));
  chosen.permutations = Rf_asInteger(element(2));
  chosen.seed = Rf_asInteger(element(3));
  chosen.threads = Rf_asInteger(element(4));
  chosen.zones = Rf_asLogical(element(5)) == TRUE;
  chosen.alpha = Rf_asReal(element(6));
  chosen.shared_permutations = Rf_asLogical(element(7)) == TRUE;
  chosen.distance = string_of(element(8));
  chosen.transform = string_of(element(9));
  chosen.binary = Rf_asLogical(element(10)) == TRUE;
  chosen.zones_statistic = string_of(element(11));

  bool interrupted = false;
  std::variant<orvanel::Result, orvanel::Error> outcome;
  {
    ProgressBar bar(Rf_asLogical(progress) == TRUE);
    outcome = orvanel::split_scan(matrix, chosen, [&](const orvanel::Progress& done) {
      if (interrupt_pending()) {
        interrupted = true;
        return false;
      }
      bar.show(done.work_share);
      return true;
    });
  }
  if (interrupted) return error_list("interrupt", "Error: the run was interrupted");
  if (const orvanel::Error* error = std::get_if<orvanel::Error>(&outcome)) {
    return error_list(kind_name(error->kind), error->message);
  }
  return result_list(std::get<orvanel::Result>(outcome));
}

extern "C" void R_init_orvanel(DllInfo* info) {
  static const R_CallMethodDef methods[] = {
      // Through void*: R keeps every routine as a function of no arguments.
      {"orvanel_split_scan",
       reinterpret_cast<DL_FUNC>(reinterpret_cast<void*>(&orvanel_split_scan)), 7},
      {nullptr, nullptr, 0}};
  R_registerRoutines(info, nullptr, methods, nullptr, nullptr);
  R_useDynamicSymbols(info, FALSE);
}
