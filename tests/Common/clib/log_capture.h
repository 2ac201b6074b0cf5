// log_capture.h - a log sink in memory for tests: the log's lines as the library wrote them.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace log_capture {

inline char* text = nullptr;
inline size_t size = 0;
inline int openCount = 0;

// The sink opener: a fresh memory stream per opening.
inline FILE* Open() {
  ++openCount;
  free(text);
  text = nullptr;
  size = 0;
  return open_memstream(&text, &size);
}

// Call after the library closed the stream (ClibTestReset or LogMessage(nullptr)).
inline void Clear() {
  free(text);
  text = nullptr;
  size = 0;
  openCount = 0;
}

// The lines written so far (every line is flushed when written).
inline std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  std::string all = text ? std::string(text, size) : std::string();
  size_t start = 0;
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(all.substr(start, end - start));
  }
  EXPECT_EQ(start, all.size()) << "every line ends with a newline";
  return lines;
}

}  // namespace log_capture
