#pragma once
// What the POSIX and the Windows halves of StopSignals share: the count of stops received and the
// decision each one takes. Safe inside a signal handler (atomics only). Internal to platform/.

#include "platform/StopSignals.h"

namespace molvera::stoprecord {

// What the handler does with the stop it has just counted.
enum class Then {
  Notify,         // record it and wake whoever waits
  SayStopThenNotify,  // the same, after writing the stop text: the user knows it was heard
  EndNow,         // write the end text and end the process with ExitCode(signal)
};

void Configure(StopSignalAction action, const char* endMessage, const char* stopMessage);
// Counts the stop and sets Requested(); the first one's signal number is kept.
Then Count(int signal);
const char* EndText();
const char* StopText();
// Forgets every stop, for Restore.
void Reset();

}  // namespace molvera::stoprecord
