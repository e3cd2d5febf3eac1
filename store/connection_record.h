// The parts of one saved connection in connections.txt, in order:
// name (0..30 characters 32..126), 0x7F, the settings block, host or
// host:port (0..32 characters 32..126), optionally 0x7F and the eight stored
// password bytes (32..127), then CR LF.
#pragma once
#include <cstdint>

constexpr uint8_t kRecordSeparator = 0x7F;
constexpr uint8_t kRecordCr = 0x0D;
constexpr uint8_t kRecordLf = 0x0A;
constexpr int kRecordNameMax = 30;
constexpr int kRecordHostMax = 32;
constexpr int kRecordSizeMax = 84;
