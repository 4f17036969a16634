#include <windows.h>

#include <csignal>

#include "platform/StopRecord.h"
#include "platform/StopSignals.h"

namespace molvera {
namespace {

HANDLE notifyEvent = nullptr;
bool installed = false;

void Say(const char* text) {
  DWORD length = 0;
  while (text[length]) ++length;
  DWORD written = 0;
  if (length > 0) WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, length, &written, nullptr);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  const int signal = closing ? SIGTERM : SIGINT;
  const stoprecord::Then then = stoprecord::Count(signal);
  if (then == stoprecord::Then::EndNow) {
    Say(stoprecord::EndText());
    // Like _exit on POSIX: no destructors, no library clean-up; the database rolls back.
    TerminateProcess(GetCurrentProcess(), 128 + signal);
  }
  if (then == stoprecord::Then::SayStopThenNotify) Say(stoprecord::StopText());
  SetEvent(notifyEvent);
  // Windows ends a process whose console closes as soon as this returns: the program is given the
  // time the system allows to stop after the patient in progress, and ends by itself.
  if (closing) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void StopSignals::Install(StopSignalAction how, const char* endMessage, const char* stopMessage) {
  if (!notifyEvent) notifyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stoprecord::Configure(how, endMessage, stopMessage);
  if (!installed) SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  installed = true;
}

void StopSignals::Restore() {
  if (!installed) return;
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  installed = false;
  stoprecord::Reset();
  Drain();
}

void* StopSignals::NotifyEvent() { return notifyEvent; }

void StopSignals::Drain() {
  if (notifyEvent) ResetEvent(notifyEvent);
}

}  // namespace molvera
