// What the process runners of every system share.
#include "support/process_runner.h"

#include "support/scratch.h"

namespace orvanel::test_support {

RunOutcome run_with_result_file(const ProcessRun& run) {
  const ProcessOutcome ended = run_process(run);
  RunOutcome outcome{ended.out, ended.err, ended.status, std::nullopt};
  if (fs::is_regular_file(run.directory / "orvanel.out")) {
    outcome.result_file = read_file(run.directory / "orvanel.out");
  }
  return outcome;
}

}  // namespace orvanel::test_support
