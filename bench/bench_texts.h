// Texts the benchmarks share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// `bytes` bytes of French prose in code page 850: lines of 40 to 110 bytes of French words,
// ended by CR LF, the same text at every call.
inline std::string FrenchProse(size_t bytes) {
  static const char* const kWords[] = {
      "Le",  "soleil", "se",   "levait", "sur",     "la",     "vall\x82" "e", "et",   "les",  "enfants",
      "d\x82j\x85", "partis", "vers", "l'\x82" "cole", "du", "village", "chantaient", "une", "chanson",
      "apprise", "\x85", "No\x89l", "pr\x8As", "de", "for\x88t", "o\x97", "gar\x87on", "\x82t\x82",
  };
  constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
  uint32_t seed = 2024;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::string text;
  text.reserve(bytes + 128);
  while (text.size() < bytes) {
    const size_t length = 40 + next() % 71;
    std::string line = kWords[next() % kWordCount];
    while (line.size() < length) {
      line += ' ';
      line += kWords[next() % kWordCount];
    }
    line.resize(length);
    text += line;
    text += "\r\n";
  }
  text.resize(bytes);
  return text;
}
