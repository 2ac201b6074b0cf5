// process.cpp - detached program start: a short-lived middle process starts the program and
// leaves at once, so the program is adopted by init; a close-on-exec pipe brings back whether
// the exec itself succeeded.
#include "plat/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

int platSpawnDetached(const char* const argv[]) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
  const pid_t middle = fork();
  if (middle < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return 0;
  }
  if (middle == 0) {
    // Only async-signal-safe calls from here to exec.
    setsid();
    const pid_t program = fork();
    if (program == 0) {
      // The program starts with no signal blocked, whatever this process blocks for its
      // signal-taking threads (the viewer must end on SIGTERM as any program does).
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // An ignored signal stays ignored across exec: the program gets SIGPIPE as programs do.
      signal(SIGPIPE, SIG_DFL);
      execvp(argv[0], const_cast<char* const*>(argv));
      const int error = errno;
      (void)!write(pipeFds[1], &error, sizeof error);
      _exit(127);
    }
    if (program < 0) {
      const int error = errno;
      (void)!write(pipeFds[1], &error, sizeof error);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do got = read(pipeFds[0], &error, sizeof error);
  while (got < 0 && errno == EINTR);
  close(pipeFds[0]);
  return got == 0 ? 1 : 0;
}

// Environment variable with a shell command that shows a file: "$1" is the window title, "$2"
// the file. Without it the viewer is xmessage.
static const char kViewerEnv[] = "TORVIK_LOG_VIEWER";

int platStartTextViewer(const char* title, const char* file) {
  if (const char* command = getenv(kViewerEnv); command && *command) {
    const char* argv[] = {"/bin/sh", "-c", command, "torvik-log-viewer", title, file, nullptr};
    return platSpawnDetached(argv);
  }
  const char* argv[] = {"xmessage", "-title", title, "-file", file, nullptr};
  return platSpawnDetached(argv);
}
