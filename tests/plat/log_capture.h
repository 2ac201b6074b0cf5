// log_capture.h - collects what the common library logs during a test, through its real sink.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"

// Installs a sink that writes to a file of the test's own; Text() reads back what was logged.
struct LogCapture {
  static const char* Path() {
    static std::string path = "/tmp/torvik_plat_test_log_" + std::to_string(getpid()) + ".log";
    return path.c_str();
  }
  static FILE* Open() { return fopen(Path(), "w"); }

  LogCapture() {
    ClibTestReset();
    remove(Path());
    ClibInit(&LogCapture::Open);
  }
  ~LogCapture() {
    ClibTestReset();
    remove(Path());
  }
  std::string Text() const {
    std::ifstream in(Path());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
};
