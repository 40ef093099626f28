// Closed standard streams get stand-ins before any file is opened, so that a file never takes
// their numbers; a write to a closed pipe fails instead of ending the process. Each case runs
// in a child process of its own, which may close streams, change limits and mounts.
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

namespace orvanel::platform {
namespace {

// Exit statuses of the children.
constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kCannotTry = 2;

// Runs `check` in a child process; its exit status.
int in_child(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(check());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// After the stand-ins, a newly opened file gets a number above the standard streams and `stream`
// is open.
int file_opened_after_keeps_off(int stream) {
  if (!prepare_standard_streams()) return kFailed;
  const int file = ::open("/proc/self/stat", O_RDONLY);
  return file > STDERR_FILENO && ::fcntl(stream, F_GETFD) != -1 ? kPassed : kFailed;
}

TEST(StandardStreams, ClosedStreamsGetStandIns) {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    SCOPED_TRACE(stream);
    EXPECT_EQ(in_child([stream] {
                ::close(stream);
                return file_opened_after_keeps_off(stream);
              }),
              kPassed);
  }
  EXPECT_EQ(in_child([] {
              for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::close(stream);
              return file_opened_after_keeps_off(STDOUT_FILENO);
            }),
            kPassed);
}

// Without /dev/null (a container or chroot without devices) the root directory stands in:
// output to it fails at once. Needs a mount namespace, as root.
TEST(StandardStreams, WithoutDevNullTheRootDirectoryStandsIn) {
  const int status = in_child([] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/dev", "tmpfs", 0, "size=4k") != 0) {
      return kCannotTry;
    }
    ::close(STDOUT_FILENO);
    if (file_opened_after_keeps_off(STDOUT_FILENO) != kPassed) return kFailed;
    return ::write(STDOUT_FILENO, "x", 1) == -1 ? kPassed : kFailed;
  });
  if (status == kCannotTry) GTEST_SKIP() << "cannot mount in a namespace of its own";
  EXPECT_EQ(status, kPassed);
}

// Not even one more file may be opened: the process learns that it must open none.
TEST(StandardStreams, NoStandInToBeHad) {
  EXPECT_EQ(in_child([] {
              ::close(STDOUT_FILENO);
              const rlimit one_file{1, 1};
              if (::setrlimit(RLIMIT_NOFILE, &one_file) != 0) return kCannotTry;
              return prepare_standard_streams() ? kFailed : kPassed;
            }),
            kPassed);
}

TEST(StandardStreams, WriteToAClosedPipeFails) {
  EXPECT_EQ(in_child([] {
              ::signal(SIGPIPE, SIG_DFL);
              if (!prepare_standard_streams()) return kFailed;
              int ends[2];
              if (::pipe(ends) != 0) return kCannotTry;
              ::close(ends[0]);
              return ::write(ends[1], "x", 1) == -1 && errno == EPIPE ? kPassed : kFailed;
            }),
            kPassed);
}

}  // namespace
}  // namespace orvanel::platform
