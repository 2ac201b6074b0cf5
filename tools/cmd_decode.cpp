// torvikctl decode --dbc FILE [--json] [TRACE | -]: reads a trace (.log or .asc), or candump -L
// lines on standard input ("-" or no TRACE), and prints every frame through the database: the
// frame as dump prints it, the message's name and SIGNAL=VALUE UNIT for each signal present
// (the value table's label in quotes instead of the number where it names the raw value).
// With --json, one object per frame:
//   {"time": 1700000000.123456, "id": "1A0", "extended": false, "message": "NAME",
//    "signals": {"SIG": 12.5}, "labels": {"SIG": "On"}}
// "message" is null, and the two objects are empty, for a frame the database has no message for
// (error frames among them); a remote frame carries no data and so no signals.
//
// Numbers: an integer signal's whole value as an integer (its raw value itself when factor 1
// and offset 0, so 64-bit counters stay exact), every other value in the shortest form that
// reads back as the same double; a float signal's value always has a fraction or exponent.
// A value that is no number (a float signal's NaN or infinity) is null in JSON.
//
// The database is loaded before the trace is opened: a database it cannot read exits 1 with
// the reader's position message before any frame. Lines of standard input are decoded as they
// arrive and each output line is flushed, so a live "dump | decode" shows frames at once.
// Exit: 0, 1 (a database or trace that cannot be read, output that cannot be written), 2 usage.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/dbc/dbc_decoder.h"
#include "app/dbc/dbc_reader.h"
#include "app/dbc/dbc_value_text.h"
#include "app/trace/trace_reader.h"
#include "tools/commands.h"

constexpr const char* kDecodeStdinName = "standard input";

struct DecodeOptions {
  const char* dbc = nullptr;
  const char* trace = nullptr;  // null or "-": standard input
  bool json = false;
};

static int Usage() {
  fprintf(stderr, "usage: torvikctl decode --dbc FILE [--json] [TRACE | -]\n");
  return 2;
}

static bool ParseOptions(int argc, char** argv, DecodeOptions* o) {
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "--json") == 0) {
      o->json = true;
    } else if (strcmp(argv[i], "--dbc") == 0) {
      if (++i >= argc || !argv[i][0]) return false;
      o->dbc = argv[i];
    } else if (strncmp(argv[i], "--", 2) == 0 || o->trace || !argv[i][0]) {
      return false;
    } else {
      o->trace = argv[i];
    }
  }
  return o->dbc != nullptr;
}

// Text as the body of a JSON string: quotes, backslashes and control characters escaped; the
// database's texts are UTF-8 and pass as they are.
static void AppendEscaped(std::string* out, std::string_view text) {
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if ((unsigned char)c < 0x20) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", (unsigned char)c);
      out->append(esc);
    } else {
      out->push_back(c);
    }
  }
}

static void AppendQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  AppendEscaped(out, text);
  out->push_back('"');
}

// The physical value in its shortest exact form (see the top of the file); json: null for a
// value that is no number.
static void AppendValue(std::string* out, const DbcSignal& s, const DbcValue& v, bool json) {
  if (json && !isfinite(v.value)) {
    out->append("null");
    return;
  }
  char text[kDbcValueTextRoom];
  out->append(text, DbcValueText(s, v.raw, v.value, text));
}

// The frame's line as dump prints it, without its line end; the identifier's text into id.
static std::string FrameText(const TraceReader& reader, CanFrame frame, std::string* id) {
  TraceLineStyle style{TRACE_FORMAT_LOG, 0, 0, ""};
  frame.port = 0;
  TraceStyleNamePort(&style, 0, reader.channel);
  char line[kTraceLineRoom];
  size_t n = TraceLineFormat(style, frame, line, sizeof line);
  if (n && line[n - 1] == '\n') --n;
  std::string text(line, n);
  // "(time) IFACE ID#DATA [T]"
  const size_t start = text.find(' ', text.find(") ") + 2) + 1, hash = text.find('#', start);
  *id = text.substr(start, hash - start);
  return text;
}

static void AppendJson(std::string* out, const DbcDatabase& db, const CanFrame& f, const std::string& id,
                       const DbcMessage* message, const DbcValue* values, int count) {
  char time[48];
  snprintf(time, sizeof time, "%llu.%06llu", (unsigned long long)(f.frame.timeUs / 1000000),
           (unsigned long long)(f.frame.timeUs % 1000000));
  *out += "{\"time\": ";
  *out += time;
  *out += ", \"id\": \"" + id + "\", \"extended\": ";
  *out += CanFrameIsExtended(f) ? "true" : "false";
  *out += ", \"message\": ";
  if (message)
    AppendQuoted(out, message->name);
  else
    *out += "null";
  *out += ", \"signals\": {";
  for (int i = 0; i < count; ++i) {
    if (i) *out += ", ";
    const DbcSignal& s = db.signals[values[i].signal];
    AppendQuoted(out, s.name);
    *out += ": ";
    AppendValue(out, s, values[i], true);
  }
  *out += "}, \"labels\": {";
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (values[i].label.empty()) continue;
    if (!first) *out += ", ";
    first = false;
    AppendQuoted(out, db.signals[values[i].signal].name);
    *out += ": ";
    AppendQuoted(out, values[i].label);
  }
  *out += "}}\n";
}

static void AppendText(std::string* out, const DbcDatabase& db, const std::string& frameText,
                       const DbcMessage* message, const DbcValue* values, int count) {
  *out += frameText;
  if (message) {
    *out += ' ';
    *out += message->name;
  }
  for (int i = 0; i < count; ++i) {
    const DbcSignal& s = db.signals[values[i].signal];
    *out += ' ';
    *out += s.name;
    *out += '=';
    if (!values[i].label.empty()) {
      AppendQuoted(out, values[i].label);
      continue;
    }
    AppendValue(out, s, values[i], false);
    if (!s.unit.empty()) {
      *out += ' ';
      *out += s.unit;
    }
  }
  *out += '\n';
}

static void Message(void*, const char* text) { fprintf(stderr, "torvikctl: %s\n", text); }

int CtlRun_decode(int argc, char** argv) {
  DecodeOptions o;
  if (!ParseOptions(argc, argv, &o)) return Usage();
  DbcError error;
  std::unique_ptr<DbcDatabase> db = DbcLoadFile(o.dbc, &error);
  if (!db) {
    fprintf(stderr, "torvikctl: %s\n", DbcErrorText(error).c_str());
    return 1;
  }
  for (const std::string& w : db->warnings) fprintf(stderr, "torvikctl: warning: %s\n", w.c_str());

  std::unique_ptr<TraceReader> reader(new TraceReader);
  const bool stream = !o.trace || strcmp(o.trace, "-") == 0;
  if (stream)
    TraceReaderOpenStream(reader.get(), STDIN_FILENO, kDecodeStdinName, TRACE_FORMAT_LOG, Message, nullptr);
  else if (!TraceReaderOpen(reader.get(), o.trace, TRACE_FORMAT_NONE, Message, nullptr))
    return 1;

  std::vector<DbcValue> values(db->maxSignals ? db->maxSignals : 1);
  std::string out, id;
  CanFrame frame{};
  int next;
  while ((next = TraceReaderNext(reader.get(), &frame)) == TRACE_NEXT_FRAME) {
    const bool hasData = !(frame.frame.flags & (ADS841_FRAME_ERROR | ADS841_FRAME_REMOTE));
    const DbcMessage* message = nullptr;
    int count = 0;
    if (!(frame.frame.flags & ADS841_FRAME_ERROR))
      count = DbcDecodeFrame(*db, frame.frame.id, CanFrameIsExtended(frame), frame.frame.data,
                             hasData ? frame.frame.len : 0, values.data(), &message);
    const std::string text = FrameText(*reader, frame, &id);
    out.clear();
    if (o.json)
      AppendJson(&out, *db, frame, id, message, values.data(), count);
    else
      AppendText(&out, *db, text, message, values.data(), count);
    fwrite(out.data(), 1, out.size(), stdout);
    if (stream) fflush(stdout);
    if (ferror(stdout)) break;  // main names the failure
  }
  TraceReaderClose(reader.get());
  return next == TRACE_NEXT_FAILED ? 1 : 0;
}
