// dbc_database.h - a loaded CAN database (DBC file): messages, signals with their compiled
// decoding tables, value tables, multiplexing, comments, attributes and signal groups.
//
// Plain records in flat arrays; a record refers to others by index into the database's arrays
// (first + count for lists). Every text is a std::string_view into memory the database owns
// (the file's own bytes, or a UTF-8 copy of a text that needed converting), valid as long as
// the database lives; a database is therefore never copied or moved, only held by pointer.
// Texts are UTF-8: a file that is not valid UTF-8 is read as code page 1252.
//
// Left out: environment variables, node relations, signal types and the other parts of the
// grammar that only tools for writing databases use; the reader reads past them.
#pragma once

#include <stdint.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Bit 31 of a message number in the file marks a 29-bit identifier.
constexpr uint32_t kDbcExtendedFlag = 0x80000000u;
constexpr uint32_t kDbcStandardIdMax = 0x7FF;
constexpr uint32_t kDbcExtendedIdMax = 0x1FFFFFFF;
constexpr int kDbcMaxLength = 64;  // bytes of a CAN FD frame
// Multiplexor signals of one message (plain and nested); a database with more is refused.
constexpr int kDbcMaxMultiplexors = 255;
constexpr uint32_t kDbcNone = 0xFFFFFFFFu;  // "no such record" in an index field

enum DbcByteOrder : uint8_t { DBC_MOTOROLA = 0, DBC_INTEL = 1 };  // @0, @1
enum DbcValueType : uint8_t { DBC_INTEGER = 0, DBC_FLOAT = 1, DBC_DOUBLE = 2 };  // SIG_VALTYPE_

// A value-table entry: the raw value and its label.
struct DbcValueLabel {
  int64_t value;
  std::string_view text;
};

// An inclusive range of multiplexor values that selects a signal.
struct DbcMuxRange {
  uint64_t low, high;
};

struct DbcSignal {
  std::string_view name, unit, comment;
  uint32_t message;  // index of its message
  // As written in the file: Motorola's start bit is the most significant bit of the signal in
  // the sawtooth numbering (bit 7 of byte 0 is 7, bit 0 of byte 1 is 8).
  uint16_t startBit;
  uint8_t length;  // 1..64 bits
  DbcByteOrder byteOrder;
  bool isSigned;
  DbcValueType valueType;
  double factor, offset, minimum, maximum;
  uint32_t firstReceiver, receiverCount;  // into DbcDatabase::receivers
  uint32_t firstLabel, labelCount;        // into DbcDatabase::labels, sorted by value

  // Multiplexing. multiplexor: index of the signal whose value selects this one, kDbcNone for
  // a plain signal; the selecting ranges are DbcDatabase::ranges[firstRange, +rangeCount).
  // muxSlot: for a signal that selects others, its slot in the message (decoding keeps the
  // multiplexors' values by slot), kDbcNone otherwise.
  uint32_t multiplexor;
  uint32_t firstRange, rangeCount;
  uint32_t muxSlot;
  bool isMultiplexor;  // written as M or mNM, or named as a switch by SG_MUL_VAL_

  // The compiled table: the signal's bits are those of the 64-bit word loaded at byte
  // firstByte (little-endian for Intel, big-endian for Motorola), taken at shift, plus the
  // next byte when the signal spans nine bytes. bytesNeeded: the frame length it needs.
  uint8_t firstByte, shift, bytesNeeded;
  bool spansNine;
};

struct DbcMessage {
  std::string_view name, transmitter, comment;
  uint32_t id;  // up to 29 bits
  bool extended;
  uint8_t length;  // 0..64 bytes
  uint32_t firstSignal, signalCount;  // into DbcDatabase::signals, in file order
  // The signals in the order they are decoded (each multiplexor before what it selects):
  // DbcDatabase::decodeOrder[firstSignal, +signalCount).
  uint32_t cycleTimeMs;  // GenMsgCycleTime, 0 = not given
};

struct DbcNode {
  std::string_view name, comment;
};

struct DbcValueTable {
  std::string_view name;
  uint32_t firstLabel, labelCount;
};

struct DbcSignalGroup {
  std::string_view name;
  uint32_t message;
  uint32_t repetitions;
  uint32_t firstMember, memberCount;  // into DbcDatabase::groupMembers (signal indices)
};

enum DbcObjectKind : uint8_t { DBC_OBJ_NETWORK, DBC_OBJ_NODE, DBC_OBJ_MESSAGE, DBC_OBJ_SIGNAL, DBC_OBJ_ENVVAR };
enum DbcAttrType : uint8_t { DBC_ATTR_INT, DBC_ATTR_HEX, DBC_ATTR_FLOAT, DBC_ATTR_STRING, DBC_ATTR_ENUM };

struct DbcAttrDef {
  std::string_view name;
  DbcObjectKind object;
  DbcAttrType type;
  double minimum, maximum;
  uint32_t firstEnum, enumCount;  // into DbcDatabase::enumLabels
  bool hasDefault;
  double defaultNumber;          // numbers; for an enumeration the index of its default label
  std::string_view defaultText;  // strings and enumeration labels
};

// One BA_ line. target: node, message or signal index (0 for the network).
struct DbcAttrValue {
  uint32_t def;
  DbcObjectKind object;
  uint32_t target;
  double number;          // numbers; an enumeration's index
  std::string_view text;  // strings; an enumeration's label
};

struct DbcDatabase {
  DbcDatabase() = default;
  DbcDatabase(const DbcDatabase&) = delete;
  DbcDatabase& operator=(const DbcDatabase&) = delete;

  std::string file;  // the name it was loaded from
  std::string_view version, comment;
  std::vector<DbcNode> nodes;
  std::vector<DbcMessage> messages;
  std::vector<DbcSignal> signals;
  std::vector<uint32_t> decodeOrder;
  std::vector<std::string_view> receivers;
  std::vector<DbcValueLabel> labels;
  std::vector<DbcValueTable> valueTables;
  std::vector<DbcMuxRange> ranges;
  std::vector<DbcSignalGroup> groups;
  std::vector<uint32_t> groupMembers;
  std::vector<DbcAttrDef> attrDefs;
  std::vector<std::string_view> enumLabels;
  std::vector<DbcAttrValue> attrValues;
  std::vector<std::string> warnings;  // "file:line:column: text", in file order
  uint32_t maxSignals = 0;            // the most signals of one message

  // Messages by identifier and kind: open addressing, message index + 1 per slot (0 empty).
  std::vector<uint32_t> messageSlots;
  uint32_t messageMask = 0;

  // Storage of the texts.
  std::unique_ptr<char[]> source;     // the file's bytes, and a 0
  size_t sourceSize = 0;
  std::deque<std::string> converted;  // texts that were unescaped or converted to UTF-8
};

// The message of a frame: identifier and kind (0x123 standard and 0x123 extended are
// different messages). Null when the database has none.
const DbcMessage* DbcFindMessage(const DbcDatabase& db, uint32_t id, bool extended);

// The signal of a message by name, or null.
const DbcSignal* DbcFindSignal(const DbcDatabase& db, const DbcMessage& message, std::string_view name);

// The value of attribute name on an object (object kind and target index, 0 for the network):
// the object's own value, else the definition's default. Null when neither exists. For a
// number, *number is set; for a text (string, enumeration label), *text.
const DbcAttrDef* DbcAttribute(const DbcDatabase& db, std::string_view name, DbcObjectKind object,
                               uint32_t target, double* number, std::string_view* text);
