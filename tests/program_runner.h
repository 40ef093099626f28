// Runs the orvanel program in a scratch directory and builds the screen text it is expected to
// show; shared by the end-to-end tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/scratch.h"

namespace orvanel::test_support {

namespace fs = std::filesystem;

// Runs the program in `dir` with the arguments, ORVANEL_SEED (unless null) and standard input
// from the given bytes (from the settings' input device, else the null device, when none).
inline RunOutcome run_program(const fs::path& dir, const std::vector<std::string>& args,
                              const char* seed,
                              const std::optional<std::string>& input = std::nullopt,
                              const RunSettings& settings = {}) {
  ProcessRun run{ORVANEL_BINARY, dir, args, input, settings};
  run.settings.environment.insert(
      run.settings.environment.begin(),
      {"ORVANEL_SEED", seed != nullptr ? std::optional<std::string>(seed) : std::nullopt});
  return run_with_result_file(run);
}

// Joins lines, each ended by CR LF.
inline std::string lines(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + "\r\n";
  return joined;
}

inline const std::string kRule = "--------------------------------------------";
inline const std::string kBanner = lines({kRule, "  Orvanel", kRule, ""});
inline const std::string kTableHead =
    lines({"   n1    n2     mrb     mrw        R    p(R)", kRule});
inline const std::string kHeaderRecord = "\"n1\",\"n2\",\"mrb\",\"mrw\",\"R\",\"p(R)\"\r\n";
inline const std::string kSizeError =
    lines({"Error: total number of objects does not match matrix size"});

// The echo of a parameter file's five values; the numbers are given with their sign position.
inline std::string echo(const std::string& file, const std::string& n, const std::string& m1,
                        const std::string& m2, const std::string& permutations) {
  return lines({"Dissimilarity matrix file name: " + file, "Dissimilarity matrix dimension: " + n,
                "Minimum number of objects in group #1:" + m1,
                "Minimum number of objects in group #2:" + m2,
                "Number of permutations:" + permutations, ""});
}

inline std::string parameter_file(const std::string& matrix, const std::string& n,
                                  const std::string& m1, const std::string& m2,
                                  const std::string& permutations) {
  return lines({"Matrix file", matrix, "Dimension", n, "Minimum size of group 1", m1,
                "Minimum size of group 2", m2, "Permutations", permutations});
}

inline std::string table_foot(const std::string& summary) { return lines({kRule, "", summary}); }

// Four objects, every dissimilarity the same: every rank is 3.5, every R is 0, and every
// relabelling reaches it, so p is 1. Its splits with minima 1 and 1 and any permutations:
inline const std::string kTiedFour = "0 0.5 0.5 0.5\n0.5 0 0.5 0.5\n0.5 0.5 0 0.5\n0.5 0.5 0.5 0\n";
inline const std::string kTiedRows = kTableHead +
                                     lines({"    1     3     3.5     3.5  0.00000 1.00000",
                                            "    2     2     3.5     3.5  0.00000 1.00000",
                                            "    3     1     3.5     3.5  0.00000 1.00000"}) +
                                     table_foot("max(R)= 0.00000 (n1=1, n2=3)");
inline const std::string kTiedRecords =
    kHeaderRecord + "1,3,3.5,3.5,0,1\r\n2,2,3.5,3.5,0,1\r\n3,1,3.5,3.5,0,1\r\n";

}  // namespace orvanel::test_support
