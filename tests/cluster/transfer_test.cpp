// The transfers between the processes of a run, run inside every process of the launcher:
// a broadcast in pieces of every size against a count they do not divide.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstddef>
#include <span>
#include <vector>

#include "driver/cluster_transfer.h"

namespace orvanel::driver {
namespace {

int rank() {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

TEST(ClusterTransfer, BroadcastInPiecesReachesEveryValue) {
  constexpr std::size_t kCount = 1000;
  const std::size_t pieces[] = {1, 7, 999, 1000, 1001, std::size_t{1} << 20};
  for (const std::size_t piece : pieces) {
    SCOPED_TRACE(piece);
    for (const int root : {0, 2}) {
      std::vector<float> values(kCount, -1.0f);
      if (rank() == root) {
        for (std::size_t k = 0; k < kCount; ++k) values[k] = static_cast<float>(k) + 0.5f;
      }
      broadcast_in_pieces(std::span(values), piece, root);
      for (std::size_t k = 0; k < kCount; ++k) ASSERT_EQ(values[k], static_cast<float>(k) + 0.5f);
    }
  }
}

TEST(ClusterTransfer, NothingToBroadcast) {
  std::vector<float> none;
  broadcast_in_pieces(std::span(none), 7, 0);
  // Every process is still in step: a broadcast after it arrives whole.
  int value = rank() == 0 ? 42 : 0;
  MPI_Request request{};
  MPI_Ibcast(&value, 1, MPI_INT, 0, MPI_COMM_WORLD, &request);
  wait_quietly(request);
  EXPECT_EQ(value, 42);
}

}  // namespace
}  // namespace orvanel::driver

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  MPI_Finalize();
  return failed;
}
