#include "platform/StopSignals.h"

#include "platform/StopRecord.h"

namespace molvera {
namespace {

std::atomic<bool> requested{false};
std::atomic<int> firstSignal{0};
std::atomic<int> received{0};
std::atomic<int> action{static_cast<int>(StopSignalAction::Notify)};
const char* endText = "";
const char* stopText = "";

}  // namespace

namespace stoprecord {

void Configure(StopSignalAction how, const char* endMessage, const char* stopMessage) {
  action = static_cast<int>(how);
  endText = endMessage ? endMessage : "";
  stopText = stopMessage ? stopMessage : "";
}

Then Count(int signal) {
  const int count = ++received;
  const auto what = static_cast<StopSignalAction>(action.load());
  if (what == StopSignalAction::End || (what == StopSignalAction::StopThenEnd && count > 1)) return Then::EndNow;
  int none = 0;
  const bool first = firstSignal.compare_exchange_strong(none, signal);
  requested = true;
  return first && what == StopSignalAction::StopThenEnd ? Then::SayStopThenNotify : Then::Notify;
}

const char* EndText() { return endText; }
const char* StopText() { return stopText; }

void Reset() {
  requested = false;
  firstSignal = 0;
  received = 0;
}

}  // namespace stoprecord

const std::atomic<bool>& StopSignals::Requested() { return requested; }

int StopSignals::Signal() { return firstSignal; }

int StopSignals::ExitCode() { return 128 + firstSignal; }

}  // namespace molvera
