// commands.h - the commands of torvikctl. Each command lives in its own file and is listed in
// the table of torvikctl.cpp. A command gets the arguments after its name and returns the exit
// code: 0 success, 1 failure, 2 usage.
#pragma once

struct CtlCommand {
  const char* name;
  const char* usage;  // argument synopsis shown by the usage text
  int (*run)(int argc, char** argv);
};

int CtlRun_devices(int argc, char** argv);
int CtlRun_dump(int argc, char** argv);
int CtlRun_ids(int argc, char** argv);
int CtlRun_send(int argc, char** argv);
int CtlRun_replay(int argc, char** argv);
int CtlRun_decode(int argc, char** argv);
int CtlRun_script(int argc, char** argv);
int CtlRun_calc(int argc, char** argv);
int CtlRun_capture(int argc, char** argv);
