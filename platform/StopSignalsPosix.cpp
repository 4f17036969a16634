#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/StopRecord.h"
#include "platform/StopSignals.h"

namespace molvera {
namespace {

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

void OnSignal(int signal) {
  const int saved = errno;
  const stoprecord::Then then = stoprecord::Count(signal);
  if (then == stoprecord::Then::EndNow) {
    Say(stoprecord::EndText());
    ::_exit(128 + signal);
  }
  if (then == stoprecord::Then::SayStopThenNotify) Say(stoprecord::StopText());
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
  stoprecord::Configure(how, endMessage, stopMessage);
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
  stoprecord::Reset();
  Drain();
}

int StopSignals::NotifyFd() { return pipeFds[0]; }

void StopSignals::Drain() {
  char bytes[64];
  if (pipeFds[0] >= 0)
    while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace molvera
