#include "bench/LatencyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace molvera::bench {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void NoDelay(int socket) {
  const int one = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Which way the last bytes of a connection went: a client speaking after an answer starts a trip.
struct Connection {
  std::atomic<int> lastWay{0};  // 0 nothing yet, 1 to the server, 2 to the client
  std::atomic<std::uint64_t>* roundTrips;
};

// One direction: a reader stamps what arrives, a writer sends it once its time has come.
class Direction {
 public:
  Direction(int from, int to, Clock::duration delay, std::shared_ptr<Connection> connection, int way)
      : from_(from), to_(to), delay_(delay), connection_(std::move(connection)), way_(way) {}

  void Read() {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      const ssize_t n = recv(from_, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      if (way_ == 1 && connection_->lastWay.exchange(1) != 1) connection_->roundTrips->fetch_add(1);
      if (way_ == 2) connection_->lastWay.store(2);
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({Clock::now() + delay_, std::vector<char>(buffer.begin(), buffer.begin() + n)});
      ready_.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ready_.notify_one();
  }

  void Write() {
    for (;;) {
      Chunk chunk;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) break;
        chunk = std::move(queue_.front());
        queue_.pop_front();
      }
      std::this_thread::sleep_until(chunk.due);
      for (std::size_t sent = 0; sent < chunk.data.size();) {
        const ssize_t n = send(to_, chunk.data.data() + sent, chunk.data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
    }
    shutdown(to_, SHUT_WR);
  }

 private:
  struct Chunk {
    Clock::time_point due;
    std::vector<char> data;
  };
  int from_, to_;
  Clock::duration delay_;
  std::shared_ptr<Connection> connection_;
  int way_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Chunk> queue_;
  bool closed_ = false;
};

void Relay(int client, int serverPort, Clock::duration delay, std::atomic<std::uint64_t>* roundTrips) {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(serverPort);
  if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(client);
    if (server >= 0) close(server);
    return;
  }
  NoDelay(client);
  NoDelay(server);
  auto connection = std::make_shared<Connection>();
  connection->roundTrips = roundTrips;
  auto up = std::make_shared<Direction>(client, server, delay, connection, 1);
  auto down = std::make_shared<Direction>(server, client, delay, connection, 2);
  std::thread([up] { up->Read(); }).detach();
  std::thread([up] { up->Write(); }).detach();
  std::thread([down] { down->Read(); }).detach();
  std::thread([down] { down->Write(); }).detach();
}

[[noreturn]] void Serve(int listener, int serverPort, Clock::duration delay, std::atomic<std::uint64_t>* roundTrips) {
  for (;;) {
    const int client = accept(listener, nullptr, nullptr);
    if (client >= 0) Relay(client, serverPort, delay, roundTrips);
  }
}

}  // namespace

LatencyRelay::LatencyRelay(int listenPort, int serverPort, std::chrono::microseconds oneWay) {
  void* shared = mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("memoria condivisa non disponibile per il relay");
  roundTrips_ = new (shared) std::atomic<std::uint64_t>(0);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in address = Loopback(listenPort);
  if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0) {
    if (listener >= 0) close(listener);
    munmap(shared, sizeof(std::atomic<std::uint64_t>));
    throw std::runtime_error("porta " + std::to_string(listenPort) + " non disponibile per il relay");
  }
  child_ = fork();
  if (child_ == 0) Serve(listener, serverPort, oneWay, roundTrips_);
  close(listener);
  if (child_ < 0) {
    munmap(shared, sizeof(std::atomic<std::uint64_t>));
    throw std::runtime_error("processo del relay non avviato");
  }
}

LatencyRelay::~LatencyRelay() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  munmap(roundTrips_, sizeof(std::atomic<std::uint64_t>));
}

std::uint64_t LatencyRelay::RoundTrips() const { return roundTrips_->load(); }

}  // namespace molvera::bench
