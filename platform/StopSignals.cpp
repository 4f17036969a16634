#include "platform/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace molvera {
namespace {

std::atomic<bool> requested{false};
std::atomic<int> firstSignal{0};
std::atomic<int> received{0};
std::atomic<int> action{static_cast<int>(StopSignalAction::Notify)};
const char* endText = "";
const char* stopText = "";
int pipeFds[2] = {-1, -1};
struct sigaction previousInt, previousTerm;
bool installed = false;

void Say(const char* text) {
  std::size_t length = 0;
  while (text[length]) ++length;
  if (length > 0) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
  }
}

void EndNow(int signal) {
  Say(endText);
  ::_exit(128 + signal);
}

void OnSignal(int signal) {
  const int saved = errno;
  const int count = ++received;
  const auto what = static_cast<StopSignalAction>(action.load());
  if (what == StopSignalAction::End || (what == StopSignalAction::StopThenEnd && count > 1)) EndNow(signal);
  int none = 0;
  if (firstSignal.compare_exchange_strong(none, signal) && what == StopSignalAction::StopThenEnd) Say(stopText);
  requested = true;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
  errno = saved;
}

}  // namespace

void StopSignals::Install(StopSignalAction how, const char* endMessage, const char* stopMessage) {
  if (pipeFds[0] < 0 && ::pipe(pipeFds) == 0) {
    for (int fd : pipeFds) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  action = static_cast<int>(how);
  endText = endMessage ? endMessage : "";
  stopText = stopMessage ? stopMessage : "";
  struct sigaction handler {};
  handler.sa_handler = OnSignal;
  // One handler at a time: a second signal waits for the first to be recorded.
  sigemptyset(&handler.sa_mask);
  sigaddset(&handler.sa_mask, SIGINT);
  sigaddset(&handler.sa_mask, SIGTERM);
  handler.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &handler, installed ? nullptr : &previousInt);
  ::sigaction(SIGTERM, &handler, installed ? nullptr : &previousTerm);
  installed = true;
}

void StopSignals::Restore() {
  if (!installed) return;
  ::sigaction(SIGINT, &previousInt, nullptr);
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  installed = false;
  requested = false;
  firstSignal = 0;
  received = 0;
  Drain();
}

const std::atomic<bool>& StopSignals::Requested() { return requested; }

int StopSignals::Signal() { return firstSignal; }

int StopSignals::ExitCode() { return 128 + firstSignal; }

int StopSignals::NotifyFd() { return pipeFds[0]; }

void StopSignals::Drain() {
  char bytes[64];
  if (pipeFds[0] >= 0)
    while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace molvera
