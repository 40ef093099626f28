// A run over the processes an MPI launcher started: the first one does all input and output
// and hands out the units of the scan; the others hold only the rank matrix and run the units
// they are given on all their threads.
//
// Between two steps of the run every other process waits for a command from the first one:
// a scan, a sweep of shared orders, or the end of the run. For a scan the first process broadcasts
// its shape and the random source at its first draw, every process says whether it has the memory,
// the ranks follow, and then each other process receives batches of units (as many as it has
// threads; two at a time, so that the next one is there when one is done), answers each with the
// results, and receives an empty batch when the scan is over. For shared orders the first
// process broadcasts the task, every process says whether it has the memory, the ranks, the
// thresholds and each process's block of orders follow, every process sweeps its block on its
// threads, and the hits are added up and the largest Rs gathered in order of the orders.
// Results are the same wherever a unit or an order runs, so the output does not depend on how
// many processes there are.
#include <mpi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "driver/cluster_transfer.h"
#include "driver/processes.h"
#include "driver/scan_units.h"
#include "driver/shared_scan.h"
#include "driver/thread_count.h"
#include "platform/resources.h"

namespace orvanel::driver {
namespace {

constexpr int kFirst = 0;

// Tags of the messages of a scan.
constexpr int kBatchTag = 1;     // units to run, or none: the scan is over
constexpr int kResultsTag = 2;   // the results of a batch
constexpr int kNoMemoryTag = 3;  // a batch that could not be run for want of memory

// Batches a process holds at once: the one it runs and the next.
constexpr int kBatchesHeld = 2;
// Ranks per broadcast: 256 MiB.
constexpr std::size_t kRanksPiece = std::size_t{1} << 26;

// What the first process tells the others between the steps of the run.
enum class Step : std::int32_t { run_over, split_scan, shared_orders };

struct Command {
  Step step = Step::run_over;
  std::int32_t n = 0;
  std::int32_t min_n1 = 0;
  std::int32_t min_n2 = 0;
  std::int32_t permutations = 0;
  std::uint32_t random_state = 0;  // split scan: at the scan's first draw
  std::int64_t chunk = 0;          // split scan: permutations per unit
  // Shared orders: the OrdersTask but its thresholds, which follow the ranks.
  std::uint64_t orders_key = 0;
  std::int64_t splits = 0;
  std::int32_t zone_smallest = 1;
  std::int32_t zone_largest = 0;
  std::int32_t keeps_largest = 0;
  std::int32_t padding = 0;  // sent too, so every byte sent is set
};

// What a process brings to a scan.
struct Capacity {
  std::int32_t threads = 0;
  std::int32_t cores = 0;
};

// The result of one unit on its way back.
struct UnitRecord {
  std::int64_t unit = 0;
  std::int64_t hits = 0;
  stats::SplitStatistic statistic;
  std::int32_t padding = 0;  // sent too, so every byte sent is set
};

// The processes of the run, as MPI numbers them.
struct Team {
  int rank = 0;
  int size = 1;
  std::vector<Capacity> capacities;  // on the first process, every process's
};

Team team;

// The command from the first process, to every process. Not blocking: the others wait for it
// while the first one reads and ranks the matrix, which can take long.
void broadcast_command(Command& command) {
  MPI_Request request{};
  MPI_Ibcast(&command, sizeof command, MPI_BYTE, kFirst, MPI_COMM_WORLD, &request);
  wait_quietly(request);
}

// Whether every process has the memory for the scan.
bool everyone_has_memory(bool mine) {
  int lacking = mine ? 0 : 1;
  int lacking_anywhere = 0;
  MPI_Allreduce(&lacking, &lacking_anywhere, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  return lacking_anywhere == 0;
}

void send_quietly(const void* data, std::size_t bytes, int to, int tag) {
  MPI_Request request{};
  MPI_Isend(data, static_cast<int>(bytes), MPI_BYTE, to, tag, MPI_COMM_WORLD, &request);
  wait_quietly(request);
}

// ---- the first process ----

// Another process as the first one serves it during a scan.
struct Peer {
  int rank = 0;
  std::int64_t batch_size = 0;  // its threads
  int held = 0;                 // batches sent and not yet answered
  bool serving = false;         // waiting for batches until told that the scan is over
};

// The other processes' part of a scan, run on a thread of the first process: hands each of
// them batches of units from the queue, takes their results into it, and tells them when
// the scan is over, which it always does once begun, however the scan ends.
class OtherProcesses {
 public:
  explicit OtherProcesses(const ScanPlan& plan) : plan_(plan) {
    for (int rank = 1; rank < team.size; ++rank) {
      const auto threads =
          static_cast<std::size_t>(team.capacities[static_cast<std::size_t>(rank)].threads);
      peers_.push_back({rank, static_cast<std::int64_t>(threads)});
      batch_.resize(std::max(batch_.size(), threads));
      results_.resize(std::max(results_.size(), threads));
    }
  }
  OtherProcesses(const OtherProcesses&) = delete;
  OtherProcesses& operator=(const OtherProcesses&) = delete;
  ~OtherProcesses() {
    for (Peer& peer : peers_) end_scan(peer);
  }

  // The others have the ranks and wait for batches.
  void begin() {
    for (Peer& peer : peers_) peer.serving = true;
  }

  // The most units they hold at once.
  std::int64_t units_held() const {
    std::int64_t units = 0;
    for (const Peer& peer : peers_) units += kBatchesHeld * peer.batch_size;
    return units;
  }

  void serve(UnitQueue& queue, std::atomic<std::int64_t>& work_done) {
    bool no_more = false;
    int held = 0;
    for (;;) {
      for (Peer& peer : peers_) {
        while (!no_more && peer.held < kBatchesHeld && send_batch(queue, peer, no_more)) {
          ++peer.held;
          ++held;
        }
        if (no_more && peer.held == 0) end_scan(peer);
      }
      if (held == 0) {
        if (no_more) break;
        queue.wait_for_unit();  // only this process's threads hold units now
        continue;
      }
      receive_results(queue, work_done);
      --held;
    }
    for (Peer& peer : peers_) end_scan(peer);
  }

 private:
  // Sends `peer` a batch of the units that can be taken now; false when there is none.
  bool send_batch(UnitQueue& queue, Peer& peer, bool& no_more) {
    std::size_t count = 0;
    while (static_cast<std::int64_t>(count) < peer.batch_size) {
      const std::int64_t unit = queue.take(false);
      if (unit == UnitQueue::kNoMore) no_more = true;
      if (unit < 0) break;
      batch_[count++] = unit;
    }
    if (count == 0) return false;
    send_quietly(batch_.data(), count * sizeof(std::int64_t), peer.rank, kBatchTag);
    return true;
  }

  void receive_results(UnitQueue& queue, std::atomic<std::int64_t>& work_done) {
    MPI_Request request{};
    MPI_Irecv(results_.data(), static_cast<int>(results_.size() * sizeof(UnitRecord)), MPI_BYTE,
              MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &request);
    MPI_Status status = wait_quietly(request);
    --peers_[static_cast<std::size_t>(status.MPI_SOURCE - 1)].held;
    if (status.MPI_TAG == kNoMemoryTag) {
      queue.fail();
      return;
    }
    int bytes = 0;
    MPI_Get_count(&status, MPI_BYTE, &bytes);
    for (const UnitRecord& record :
         std::span(results_).first(static_cast<std::size_t>(bytes) / sizeof(UnitRecord))) {
      queue.finish(record.unit, {record.statistic, record.hits});
      work_done.fetch_add(plan_.unit_work(record.unit), std::memory_order_relaxed);
    }
  }

  static void end_scan(Peer& peer) {
    if (!peer.serving) return;
    send_quietly(nullptr, 0, peer.rank, kBatchTag);
    peer.serving = false;
  }

  const ScanPlan& plan_;
  std::vector<Peer> peers_;
  std::vector<std::int64_t> batch_;
  std::vector<UnitRecord> results_;
};

// ---- the other processes ----

// Bytes another process may need for a scan: the rank matrix, and half as much again as room
// for the units' vectors on every thread and for the rest of the process.
double scan_memory_need(std::int32_t n) {
  return static_cast<double>(n) * static_cast<double>(n) * sizeof(float) * 1.5;
}

// Runs the units on up to `threads` threads, this one among them, each result into the record
// of the same place. False when memory ran out.
bool run_batch(const stats::FixedRanks& ranks, const ScanPlan& plan,
               const stats::RandomSource& scan_start, std::span<const std::int64_t> units,
               std::span<UnitRecord> records, std::int32_t threads) {
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  std::atomic<std::int64_t> work_done = 0;  // the first process counts the work
  const auto work = [&] {
    try {
      for (std::size_t k = next++; k < units.size() && !failed; k = next++) {
        const UnitResult result = run_unit(ranks, plan, scan_start, units[k], work_done);
        records[k] = {units[k], result.hits, result.statistic};
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  const std::size_t helpers = std::min(static_cast<std::size_t>(threads), units.size()) - 1;
  std::vector<std::jthread> others;
  try {
    others.reserve(helpers);
    for (std::size_t k = 0; k < helpers; ++k) others.emplace_back(work);
  } catch (const std::bad_alloc&) {
    // fewer threads, down to this one
  } catch (const std::system_error&) {
  }
  work();
  others.clear();
  return !failed;
}

// This process's part of the scan the command describes.
void take_part(const Command& command, std::int32_t threads) {
  const RunParameters parameters{"", command.n, command.min_n1, command.min_n2,
                                 command.permutations};
  std::optional<stats::SquareMatrix> ranks;
  std::array<std::vector<std::int64_t>, kBatchesHeld> batches;
  std::vector<UnitRecord> records;
  if (scan_memory_need(command.n) <= static_cast<double>(platform::obtainable_memory())) {
    try {
      ranks.emplace(command.n);
      for (std::vector<std::int64_t>& batch : batches) {
        batch.resize(static_cast<std::size_t>(threads));
      }
      records.resize(static_cast<std::size_t>(threads));
    } catch (const std::bad_alloc&) {
      ranks.reset();
    } catch (const std::length_error&) {
      ranks.reset();
    }
  }
  if (!everyone_has_memory(ranks.has_value())) return;
  const auto elements = static_cast<std::size_t>(command.n) * static_cast<std::size_t>(command.n);
  broadcast_in_pieces(std::span(ranks->data(), elements), kRanksPiece, kFirst);
  std::optional<stats::FixedRanks> fixed;
  try {
    fixed.emplace(*ranks, command.n);
  } catch (const std::bad_alloc&) {
    // every batch is answered with the want of memory
  }
  const ScanPlan plan = plan_scan(parameters, command.chunk);
  const stats::RandomSource scan_start(static_cast<std::int32_t>(command.random_state));

  const auto receive = [&](std::vector<std::int64_t>& batch) {
    MPI_Request request{};
    MPI_Irecv(batch.data(), static_cast<int>(batch.size() * sizeof(std::int64_t)), MPI_BYTE, kFirst,
              kBatchTag, MPI_COMM_WORLD, &request);
    return request;
  };
  MPI_Request request = receive(batches[0]);
  for (std::size_t current = 0;; current ^= 1) {
    const MPI_Status status = wait_quietly(request);
    int bytes = 0;
    MPI_Get_count(&status, MPI_BYTE, &bytes);
    if (bytes == 0) return;
    request = receive(batches[current ^ 1]);
    const auto units =
        std::span(batches[current]).first(static_cast<std::size_t>(bytes) / sizeof(std::int64_t));
    if (fixed && run_batch(*fixed, plan, scan_start, units, records, threads)) {
      send_quietly(records.data(), units.size() * sizeof(UnitRecord), kFirst, kResultsTag);
    } else {
      send_quietly(nullptr, 0, kFirst, kNoMemoryTag);
    }
  }
}

// ---- shared orders, on every process ----

// The first order of each process's block, then the number of orders: whole passes of the
// sweep, for each process as many as its share of the usable cores.
std::vector<std::int64_t> order_blocks(std::int64_t orders) {
  constexpr auto kPass = static_cast<std::int64_t>(stats::OrderSweep::kOrdersPerPass);
  const std::int64_t passes = (orders + kPass - 1) / kPass;
  const auto cores_of = [](const Capacity& capacity) {
    return static_cast<std::int64_t>(std::max(1, std::min(capacity.threads, capacity.cores)));
  };
  std::int64_t cores = 0;
  for (const Capacity& capacity : team.capacities) cores += cores_of(capacity);
  std::vector<std::int64_t> blocks{0};
  std::int64_t cores_before = 0;
  for (const Capacity& capacity : team.capacities) {
    cores_before += cores_of(capacity);
    blocks.push_back(std::min(orders, passes * cores_before / cores * kPass));
  }
  return blocks;
}

// This process's block of the orders swept on its threads (none when `ranks` could not be
// had), then every process's tally brought together: the hits added up in `counts` (the
// failures, then the hits), on the first process into `all` with the largest Rs gathered in
// order. False on every process when memory ran out on any.
bool sweep_block(const stats::TwiceRanks* ranks, const OrdersTask& task,
                 std::span<const std::int64_t> blocks, std::span<std::int64_t> counts,
                 OrdersTally& all) {
  const auto me = static_cast<std::size_t>(team.rank);
  OrdersTally mine;
  bool failed = ranks == nullptr;
  if (!failed) {
    try {
      mine = sweep_orders(*ranks, task, blocks[me], blocks[me + 1] - blocks[me],
                          shared_thread_count(), team.rank == kFirst);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  }
  std::fill(counts.begin(), counts.end(), 0);
  counts[0] = failed ? 1 : 0;
  if (!failed) std::copy(mine.hits.begin(), mine.hits.end(), counts.begin() + 1);
  MPI_Request request{};
  MPI_Iallreduce(MPI_IN_PLACE, counts.data(), static_cast<int>(counts.size()), MPI_INT64_T, MPI_SUM,
                 MPI_COMM_WORLD, &request);
  wait_quietly(request);
  if (counts[0] != 0) return false;
  if (task.keeps_largest) {
    std::array<int, 0> none{};
    std::vector<int> sizes;
    std::vector<int> starts;
    if (team.rank == kFirst) {
      for (std::size_t k = 0; k + 1 < blocks.size(); ++k) {
        starts.push_back(static_cast<int>(blocks[k]));
        sizes.push_back(static_cast<int>(blocks[k + 1] - blocks[k]));
      }
    }
    MPI_Igatherv(mine.largest.data(), static_cast<int>(mine.largest.size()), MPI_DOUBLE,
                 all.largest.data(), team.rank == kFirst ? sizes.data() : none.data(),
                 team.rank == kFirst ? starts.data() : none.data(), MPI_DOUBLE, kFirst,
                 MPI_COMM_WORLD, &request);
    wait_quietly(request);
  }
  if (team.rank == kFirst) std::copy(counts.begin() + 1, counts.end(), all.hits.begin());
  return true;
}

// Bytes another process may need for shared orders: the triangle of ranks, and half as much
// again as room for the sweep's scratch on every thread and for the rest of the process.
double shared_memory_need(std::int32_t n) {
  return static_cast<double>(n) * static_cast<double>(n - 1) / 2 * sizeof(std::uint32_t) * 1.5;
}

// The orders of `task` over every process, from the first.
OrdersTally sweep_on_every_process(const stats::TwiceRanks& ranks, const OrdersTask& task) {
  // What needs memory here is had before the others are called.
  OrdersTally all{
      std::vector<std::int64_t>(task.thresholds.size(), 0),
      std::vector<double>(task.keeps_largest ? static_cast<std::size_t>(task.orders) : 0)};
  std::vector<std::int64_t> counts(task.thresholds.size() + 1);
  std::vector<std::int64_t> blocks = order_blocks(task.orders);
  Command command;
  command.step = Step::shared_orders;
  command.n = ranks.n();
  command.permutations = static_cast<std::int32_t>(task.orders);
  command.orders_key = task.key;
  command.splits = task.splits;
  command.zone_smallest = task.zone_smallest;
  command.zone_largest = task.zone_largest;
  command.keeps_largest = task.keeps_largest ? 1 : 0;
  broadcast_command(command);
  if (!everyone_has_memory(true)) throw std::bad_alloc();
  // The root of a broadcast only reads its values.
  const std::span<const std::uint32_t> triangle = ranks.triangle();
  broadcast_in_pieces(std::span(const_cast<std::uint32_t*>(triangle.data()), triangle.size()),
                      kRanksPiece, kFirst);
  broadcast_in_pieces(
      std::span(const_cast<std::int64_t*>(task.thresholds.data()), task.thresholds.size()),
      kRanksPiece, kFirst);
  broadcast_in_pieces(std::span(blocks), kRanksPiece, kFirst);
  if (!sweep_block(&ranks, task, blocks, counts, all)) throw std::bad_alloc();
  return all;
}

// This process's part of the shared orders the command describes.
void take_shared_part(const Command& command) {
  OrdersTask task{command.orders_key,
                  command.permutations,
                  command.splits,
                  {},
                  command.zone_smallest,
                  command.zone_largest,
                  command.keeps_largest != 0,
                  {}};
  std::vector<std::uint32_t> triangle;
  std::vector<std::int64_t> counts;
  std::vector<std::int64_t> blocks;
  bool ready = false;
  if (shared_memory_need(command.n) <= static_cast<double>(platform::obtainable_memory())) {
    try {
      const auto n = static_cast<std::size_t>(command.n);
      triangle.resize(n * (n - 1) / 2);
      task.thresholds.resize(n + 1);
      counts.resize(n + 2);
      blocks.resize(static_cast<std::size_t>(team.size) + 1);
      ready = true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  if (!everyone_has_memory(ready)) return;
  broadcast_in_pieces(std::span(triangle), kRanksPiece, kFirst);
  broadcast_in_pieces(std::span(task.thresholds), kRanksPiece, kFirst);
  broadcast_in_pieces(std::span(blocks), kRanksPiece, kFirst);
  std::optional<stats::TwiceRanks> ranks;
  try {
    ranks.emplace(stats::TwiceRanks::from_triangle(command.n, std::move(triangle)));
    if (task.keeps_largest) task.moments = rank_moments(*ranks);
  } catch (const std::bad_alloc&) {
    // this process sweeps nothing, and every process learns of the want of memory
  }
  OrdersTally unused;
  sweep_block(ranks ? &*ranks : nullptr, task, blocks, counts, unused);
}

// Every process but the first: scans until the end of the run.
void serve_first_process(std::int32_t threads) {
  for (;;) {
    Command command;
    broadcast_command(command);
    if (command.step == Step::run_over) break;
    if (command.step == Step::split_scan) {
      take_part(command, threads);
    } else {
      take_shared_part(command);
    }
  }
  MPI_Finalize();
}

}  // namespace

Joined join_processes() {
  int provided = 0;
  MPI_Init_thread(nullptr, nullptr, MPI_THREAD_SERIALIZED, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &team.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &team.size);
  const Capacity mine{default_thread_count(), platform::usable_cores()};
  if (team.rank == kFirst) team.capacities.resize(static_cast<std::size_t>(team.size));
  MPI_Gather(&mine, sizeof mine, MPI_BYTE, team.capacities.data(), sizeof mine, MPI_BYTE, kFirst,
             MPI_COMM_WORLD);
  if (team.rank != kFirst) {
    serve_first_process(mine.threads);
    return {false, std::nullopt};
  }
  // The first process talks to the others from a thread of the scan of its own.
  if (team.size > 1 && provided < MPI_THREAD_SERIALIZED) {
    return {true,
            textio::Failure{"Error: the MPI library does not allow calls from a second thread"}};
  }
  return {};
}

std::int32_t process_count() { return team.size; }

ScanStatus scan_on_every_process(const stats::SquareMatrix& ranks, const RunParameters& parameters,
                                 stats::RandomSource& random,
                                 const std::function<void(const SplitResult&)>& on_split) {
  if (team.size == 1) return scan_splits(ranks, parameters, random, on_split);
  try {
    // What needs memory here is had before the others are called.
    const stats::FixedRanks fixed_ranks(ranks, parameters.n);
    std::int32_t cores = 0;
    for (const Capacity& capacity : team.capacities) {
      cores += std::min(capacity.threads, capacity.cores);
    }
    const std::int64_t chunk = permutations_per_unit(parameters, fixed_ranks, cores, cores);
    const ScanPlan plan = plan_scan(parameters, chunk);
    OtherProcesses others(plan);
    const ExternalUnitRunners runners{others.units_held(),
                                      [&](UnitQueue& queue, std::atomic<std::int64_t>& work_done) {
                                        others.serve(queue, work_done);
                                      }};

    Command command{Step::split_scan,
                    parameters.n,
                    parameters.min_n1,
                    parameters.min_n2,
                    parameters.permutations,
                    random.state(),
                    chunk};
    broadcast_command(command);
    if (!everyone_has_memory(true)) return ScanStatus::out_of_memory;
    const auto elements =
        static_cast<std::size_t>(parameters.n) * static_cast<std::size_t>(parameters.n);
    // The root of a broadcast only reads its values.
    broadcast_in_pieces(std::span(const_cast<float*>(ranks.data()), elements), kRanksPiece, kFirst);
    others.begin();
    run_scan(fixed_ranks, plan, parameters, random, on_split, team.capacities.front().threads,
             runners);
    return ScanStatus::complete;
  } catch (const std::bad_alloc&) {
    return ScanStatus::out_of_memory;
  }
}

ScanStatus shared_scan_on_every_process(const SharedScan& scan, const RunParameters& parameters,
                                        std::uint64_t run_key,
                                        const std::function<void(const SplitResult&)>& on_split,
                                        SharedOrdersNull* null) {
  if (team.size == 1) return scan.scan(parameters, run_key, on_split, null);
  return scan.scan(parameters, run_key, on_split, null, {}, sweep_on_every_process);
}

void end_run() {
  if (team.size > 1) {
    Command end;
    broadcast_command(end);
  }
  MPI_Finalize();
}

}  // namespace orvanel::driver
