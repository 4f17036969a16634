// The window as a session manager or `kill` meets it: started on its installation under Qt's
// offscreen platform, it closes on SIGTERM and on SIGINT as when its user closes it, lets its
// databases go and exits with 0.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Installation.h"
#include "ChildProcess.h"
#include "CommandRun.h"
#include "schema/TargetSchema.h"
#include "tests/support/TestFolder.h"

namespace molvera {
namespace {

namespace stdfs = std::filesystem;

// Whether the process holds the file open: the window connects the configuration database at
// start-up, after its own signal handlers are in place.
bool HoldsOpen(pid_t pid, const stdfs::path& file) {
  std::error_code ec;
  for (stdfs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code link;
    if (stdfs::read_symlink(it->path(), link) == file) return true;
  }
  return false;
}

TEST(WindowStop, ASignalClosesTheWindow) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const testkit::TestFolder folder;
    // The window reads config.ini and database/ beside itself.
    const stdfs::path program = folder.path() / "programma";
    testkit::MakeInstallation(program);
    stdfs::copy_file(MOLVERA_WINDOW_EXE, program / "molvera-importazione");
    const stdfs::path config = stdfs::canonical(program / "database" / "config.fdb");

    const pid_t pid = testkit::StartChild({(program / "molvera-importazione").string()}, folder.path() / "out.txt",
                                          folder.path() / "err.txt",
                                          {"QT_QPA_PLATFORM=offscreen", "WINEPREFIX=" + (folder.path() / "wine").string()});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_TRUE(testkit::WaitWhileRunning(pid, [&] { return HoldsOpen(pid, config); }, std::chrono::minutes(2), &status))
        << "the window did not start: " << testkit::ReadFile(folder.path() / "err.txt");
    kill(pid, signal);
    const auto ended = testkit::WaitForChild(pid, std::chrono::seconds(60));
    ASSERT_TRUE(ended) << "the window ignored the signal";
    ASSERT_TRUE(WIFEXITED(*ended)) << "ended by the signal itself, not closed";
    EXPECT_EQ(WEXITSTATUS(*ended), 0) << testkit::ReadFile(folder.path() / "err.txt");
    // Its databases are free again: another process opens them on the embedded engine.
    EXPECT_EQ(testkit::TargetDatabase(config).Count("rdb$database"), 1);
  }
}

}  // namespace
}  // namespace molvera
