#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#endif

namespace molvera {
namespace {

#ifdef _WIN32
// A real console event to this process, on a console of its own (a test runs with pipes, no
// console): Ctrl+C is recorded as SIGINT and notified through the event, and Restore takes the
// handler away.
TEST(StopSignals, ConsoleCtrlCIsRecordedAndNotified) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl+C may have been disabled for this process
  StopSignals::Install(StopSignalAction::Notify);
  void* const event = StopSignals::NotifyEvent();
  EXPECT_FALSE(StopSignals::Requested());
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(StopSignals::Requested());
  EXPECT_EQ(StopSignals::Signal(), SIGINT);
  EXPECT_EQ(StopSignals::ExitCode(), 130);
  StopSignals::Drain();
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  StopSignals::Restore();
  EXPECT_FALSE(StopSignals::Requested());
  EXPECT_EQ(StopSignals::Signal(), 0);
}
#else

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int calledBefore = 0;
void Before(int) { ++calledBefore; }

// Real signals to this process: recorded and notified, and the handler found before comes back.
TEST(StopSignals, NotifyRecordsEverySignalAndRestorePutsBackTheHandlerBefore) {
  struct sigaction before {}, saved {};
  before.sa_handler = Before;
  sigemptyset(&before.sa_mask);
  ::sigaction(SIGTERM, &before, &saved);

  StopSignals::Install(StopSignalAction::Notify);
  EXPECT_FALSE(StopSignals::Requested());
  EXPECT_FALSE(Readable(StopSignals::NotifyFd()));
  ::raise(SIGTERM);
  ::raise(SIGINT);
  EXPECT_TRUE(StopSignals::Requested());
  EXPECT_EQ(StopSignals::Signal(), SIGTERM);
  EXPECT_EQ(StopSignals::ExitCode(), 143);
  EXPECT_TRUE(Readable(StopSignals::NotifyFd()));
  StopSignals::Drain();
  EXPECT_FALSE(Readable(StopSignals::NotifyFd()));
  EXPECT_EQ(calledBefore, 0);

  StopSignals::Restore();
  EXPECT_FALSE(StopSignals::Requested());
  ::raise(SIGTERM);
  EXPECT_EQ(calledBefore, 1);
  ::sigaction(SIGTERM, &saved, nullptr);
}

TEST(StopSignalsDeathTest, EndAndASecondSignalEndTheProcessWithTheirMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopSignals::Install(StopSignalAction::End, "fine subito\n");
        ::raise(SIGINT);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(130), "fine subito");
  EXPECT_EXIT(
      {
        StopSignals::Install(StopSignalAction::StopThenEnd, "secondo\n", "primo\n");
        ::raise(SIGTERM);
        if (!StopSignals::Requested()) ::_exit(1);
        ::raise(SIGINT);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(130), "primo\nsecondo");
}
#endif

}  // namespace
}  // namespace molvera
