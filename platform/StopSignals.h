#pragma once
// SIGINT (Ctrl+C) and SIGTERM as a request to stop. The handlers do only what is safe inside a
// signal: they record the signal, set the flag that the patient import reads between two
// patients, and wake whoever waits on NotifyFd(); the program then stops at a point of its own.
// They replace the handlers installed before them, the database client's included (it installs
// its own at its first connection: call ib::LoadClient before Install).
// On Windows the console control handler stands for the signals: Ctrl+C and Ctrl+Break count as
// SIGINT, closing the console (or logging off, shutting down) as SIGTERM. It runs on a thread of
// its own; for a closing console it then waits, since Windows ends the process when it returns.

#include <atomic>

namespace molvera {

enum class StopSignalAction {
  Notify,       // every signal is recorded and notified; the program decides (the window)
  StopThenEnd,  // the first is recorded and notified; a second ends the process at once
  End,          // the first ends the process at once
};

class StopSignals {
 public:
  // Installs the handlers for SIGINT and SIGTERM. Ending at once writes `endMessage` to standard
  // error and exits with 128 plus the signal's number, without running destructors: what a
  // database has not committed is rolled back. With StopThenEnd the first signal writes
  // `stopMessage`, so the user knows it was heard. Both texts are kept by the caller.
  static void Install(StopSignalAction action, const char* endMessage = "", const char* stopMessage = "");
  // Puts back the handlers that were there before Install.
  static void Restore();

  // Set by the first signal; the patient import's stop flag.
  static const std::atomic<bool>& Requested();
  // The first signal's number, 0 before any; and the exit code that tells it, 128 plus it.
  static int Signal();
  static int ExitCode();

#ifdef _WIN32
  // A manual-reset event (a HANDLE), set once a stop has come; Drain resets it.
  static void* NotifyEvent();
#else
  // Readable once a signal has come (a byte for each); Drain empties it.
  static int NotifyFd();
#endif
  static void Drain();
};

}  // namespace molvera
