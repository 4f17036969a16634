#pragma once
// A TCP relay on loopback that holds every byte for a set time in each direction, so a database
// server on this machine answers as one across a network would (this kernel has no netem). It
// runs in a process of its own, started by the constructor and ended by the destructor, so the
// benchmark's own children can fork without its threads.
//
// It also counts the exchanges it carries: each time the client speaks after the server has
// answered (or first) is one round trip, whatever the client layer thinks it sent.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sys/types.h>

namespace molvera::bench {

class LatencyRelay {
 public:
  // Listens on 127.0.0.1:`listenPort`, each connection relayed to 127.0.0.1:`serverPort` with
  // `oneWay` added to each direction (half the round trip). Raises std::runtime_error when the
  // port cannot be had.
  LatencyRelay(int listenPort, int serverPort, std::chrono::microseconds oneWay);
  ~LatencyRelay();
  LatencyRelay(const LatencyRelay&) = delete;
  LatencyRelay& operator=(const LatencyRelay&) = delete;

  std::uint64_t RoundTrips() const;

 private:
  pid_t child_ = -1;
  std::atomic<std::uint64_t>* roundTrips_ = nullptr;  // shared with the relay's process
};

}  // namespace molvera::bench
