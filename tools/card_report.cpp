// card_report.cpp - the card library's open failures on standard error.
#include "tools/card_report.h"

#include <stdio.h>

#include "ads841/ads841_ext.h"

void CtlReportOpenFailures() {
  Ads841ExtOpenFailures([](const char* line, void*) { fprintf(stderr, "torvikctl: %s\n", line); },
                        nullptr);
}
