// torvikctl calc: the real program run with one expression; its output and exit code.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct CtlResult {
  int exitCode = -1;
  std::string out;
};

// Runs torvikctl with the arguments (no shell in between) and collects standard output;
// standard error is dropped.
CtlResult RunCtl(const std::vector<std::string>& args) {
  CtlResult run;
  const char* ctl = getenv("TORVIKCTL");
  if (!ctl) return run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, 2);
    close(pipeFds[0]);
    std::vector<char*> argv{const_cast<char*>(ctl)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ctl, argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, (size_t)n);
  close(pipeFds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

TEST(ToolsCalc, PrintsResultsAndErrors) {
  ASSERT_NE(getenv("TORVIKCTL"), nullptr);
  const struct {
    const char* expression;
    int exitCode;
    const char* out;
  } cases[] = {
      {"7/2", 0, "3\n"},
      {"7/2.0", 0, "3.5\n"},
      {"0x10 + 2*(3-1)", 0, "20\n"},
      {"0.1", 0, "0.10000000000000001\n"},  // 17 significant digits
      {"10**400", 0, "1.7976931348623157e+308\n"},
      {"1<<63", 0, "-9223372036854775808\n"},
      {"1/0", 1, "error 2: div zero\n"},
      {"lg28", 1, "error 1: Incorrect expression\n"},
      {"", 1, "error 10: No Expression\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    CtlResult run = RunCtl({"calc", c.expression});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(ToolsCalc, UsageErrors) {
  ASSERT_NE(getenv("TORVIKCTL"), nullptr);
  EXPECT_EQ(RunCtl({"calc"}).exitCode, 2);
  EXPECT_EQ(RunCtl({"calc", "1", "2"}).exitCode, 2);
}

}  // namespace
