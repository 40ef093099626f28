// How data moves between the processes of a run under MPI.
#include "driver/cluster_transfer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvanel::driver {

MPI_Status wait_quietly(MPI_Request& request) {
  constexpr auto kLongestPause = std::chrono::microseconds(1000);
  auto pause = std::chrono::microseconds(5);
  MPI_Status status{};
  // The pause doubles after each failed test, 5, 10, 20 up to 640 microseconds, then stays at
  // 1000, so a long wait costs about one test per millisecond.
  for (int done = 0;;) {
    MPI_Test(&request, &done, &status);
    if (done != 0) return status;
    std::this_thread::sleep_for(pause);
    pause = std::min(2 * pause, kLongestPause);
  }
}

void broadcast_bytes_in_pieces(std::span<std::byte> bytes, std::size_t piece, int root) {
  // Every process must call this with the same size and piece, so that the broadcasts pair up;
  // piece must be above zero. For example, piece 2^30 over 3·2^30 bytes makes three broadcasts.
  for (std::size_t first = 0; first < bytes.size(); first += piece) {
    const std::size_t count = std::min(piece, bytes.size() - first);
    MPI_Bcast(bytes.data() + first, static_cast<int>(count), MPI_BYTE, root, MPI_COMM_WORLD);
  }
}

}  // namespace orvanel::driver
