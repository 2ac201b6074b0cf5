// commands.h - the commands of torvikctl. Each command lives in its own file and is listed in
// the table of torvikctl.cpp. A command gets the arguments after its name and returns the exit
// code: 0 success, 1 failure, 2 usage.
#pragma once

struct CtlCommand {
  const char* name;
  const char* usage;  // argument synopsis shown by the usage text
  int (*run)(int argc, char** argv);
};
