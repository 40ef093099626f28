// How data moves between the processes of a run under MPI (built only with ORVANEL_MPI).
#pragma once

#include <mpi.h>

#include <cstddef>
#include <span>

namespace orvanel::driver {

// Waits for `request` to complete and returns its status, without keeping a core busy:
// MPI's blocking calls poll at full speed, which would take a core from the threads running
// units beside the waiting one, or from the other processes of the node. Checks at first every
// few microseconds, then less often, at least once a millisecond.
MPI_Status wait_quietly(MPI_Request& request);

// MPI_Bcast of `bytes` from process `root`, in pieces of at most `piece` bytes: one broadcast
// counts its bytes in an int, and a rank matrix may hold more than 2^31 of them.
void broadcast_bytes_in_pieces(std::span<std::byte> bytes, std::size_t piece, int root);

// The same for values of a plain type, in pieces of at most `piece` values.
template <class T>
void broadcast_in_pieces(std::span<T> values, std::size_t piece, int root) {
  broadcast_bytes_in_pieces(std::as_writable_bytes(values), piece * sizeof(T), root);
}

}  // namespace orvanel::driver
