// ctl_capture.h - runs torvikctl (path in TORVIKCTL) in a fresh directory with a registry
// file, capturing standard output, standard error and the files it leaves behind.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

inline std::string CtlReadFile(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(path.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    fclose(f);
  }
  return text;
}

// TORVIKCTL, else the torvikctl beside the test program (both are built into bin/).
inline std::string CtlProgram() {
  if (const char* ctl = getenv("TORVIKCTL")) return ctl;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string dir = n > 0 ? std::string(self, (size_t)n) : std::string();
  return dir.substr(0, dir.rfind('/') + 1) + "torvikctl";
}

// Waits up to 10 s for done(); its last answer.
inline bool CtlWaitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Occurrences of text in s.
inline size_t CtlCount(const std::string& s, const std::string& text) {
  size_t n = 0;
  for (size_t at = 0; (at = s.find(text, at)) != std::string::npos; at += text.size()) ++n;
  return n;
}

// Lines of text, without their '\n'.
inline std::vector<std::string> CtlLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

struct CtlRun {
  std::string dir;  // the working directory of the run
  std::string stdoutPath = "out.txt";  // relative to dir, or absolute (/dev/full)
  int stdoutFd = -1;  // when set, standard output instead of stdoutPath
  int stdinFd = -1;   // when set, standard input (else the test's own)
  pid_t pid = -1;
  int exitCode = -1;
  std::string out, err;

  // Starts torvikctl with args, registry (a path) in TORVIK_REGISTRY.
  void Start(const std::string& registry, const std::vector<std::string>& args) {
    char tmpl[] = "/tmp/torvikctl_runXXXXXX";
    dir = mkdtemp(tmpl);
    std::string program = CtlProgram();
    pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      int o = stdoutFd >= 0 ? stdoutFd : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      if (stdinFd >= 0) dup2(stdinFd, 0);
      dup2(e, 2);
      setenv("TORVIK_REGISTRY", registry.c_str(), 1);
      setenv("TORVIK_MSGBOX", "stderr", 1);
      std::vector<char*> argv{(char*)program.c_str()};
      for (const std::string& a : args) argv.push_back((char*)a.c_str());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  // Waits for the end and collects the output.
  void Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    out = CtlReadFile(dir + "/out.txt");
    err = CtlReadFile(dir + "/err.txt");
  }
  void Run(const std::string& registry, const std::vector<std::string>& args) {
    Start(registry, args);
    Wait();
  }
  std::string File(const char* name) const { return CtlReadFile(dir + "/" + name); }
  // Waits until the port setup of the run's nth port is in its log: from then on the port
  // acknowledges and receives frames.
  bool WaitPortsReady(size_t ports = 1) const {
    return CtlWaitFor([&] { return CtlCount(File("torvikctl.log"), "*** CANInit() OK!") >= ports; });
  }
  ~CtlRun() {
    if (!dir.empty()) system(("rm -rf '" + dir + "'").c_str());
  }
};
