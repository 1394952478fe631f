// The page's keys give the BIOS key words the terminal host gives for the same keys.
#include <gtest/gtest.h>

#include <vector>

#include "browser_keys.h"
#include "key_words.h"
#include "terminal_input.h"

namespace {

namespace kw = key_words;

struct PageKey {
  const char* key;    // the keyboard event's key value
  uint8_t modifiers;  // key_words modifier bits
  const char* bytes;  // what an xterm sends for the same key; null: the PC has no such key
                      // (the terminal's keys that the PC's keyboard function drops give none)
};

TEST(BrowserKeys, GiveTheTerminalHostsKeyWords) {
  const PageKey cases[] = {
      {"a", 0, "a"},
      {"Z", kw::kShift, "Z"},
      {"9", 0, "9"},
      {" ", 0, " "},
      {"Enter", 0, "\r"},
      {"Tab", 0, "\t"},
      {"Tab", kw::kShift, "\x1b[Z"},
      {"Backspace", 0, "\x7f"},
      {"Escape", 0, "\x1b"},
      {"a", kw::kCtrl, "\x01"},
      {"Z", kw::kCtrl | kw::kShift, "\x1a"},
      {"x", kw::kAlt, "\x1bx"},
      {"!", kw::kAlt | kw::kShift, "\x1b!"},
      {"é", 0, "\xc3\xa9"},
      {"«", 0, "\xc2\xab"},
      {"€", 0, nullptr},
      {"☺", 0, nullptr},
      {"ArrowUp", 0, "\x1b[A"},
      {"ArrowDown", kw::kCtrl, "\x1b[1;5B"},
      {"ArrowLeft", kw::kAlt, "\x1b[1;3D"},
      {"ArrowRight", kw::kShift, "\x1b[1;2C"},
      {"Home", 0, "\x1b[H"},
      {"End", kw::kCtrl, "\x1b[1;5F"},
      {"PageUp", 0, "\x1b[5~"},
      {"PageDown", kw::kAlt, "\x1b[6;3~"},
      {"Insert", 0, "\x1b[2~"},
      {"Delete", kw::kCtrl, "\x1b[3;5~"},
      {"F1", 0, "\x1bOP"},
      {"F5", kw::kShift, "\x1b[15;2~"},
      {"F10", kw::kCtrl, "\x1b[21;5~"},
      {"F12", kw::kCtrl, "\x1b[24;5~"},  // dropped: only the enhanced keyboard's function has it
      {"Unidentified", 0, nullptr},
      {"F13", 0, nullptr},
      {"Shift", kw::kShift, nullptr},
  };
  for (const PageKey& c : cases) {
    uint16_t expected = 0;
    if (c.bytes != nullptr) {
      TerminalInputDecoder decoder;
      std::vector<HostEvent> events;
      decoder.Feed(c.bytes, 0, events);
      decoder.Expire(10000, events);
      ASSERT_LE(events.size(), 1u) << c.key;
      if (!events.empty()) expected = events[0].key_word;
    }
    EXPECT_EQ(BrowserKeyWord(c.key, c.modifiers), expected) << c.key << " with modifiers " << int(c.modifiers);
  }
}

// The Ctrl and Alt forms a terminal cannot tell from other keys, as INT 16h function 00h gives
// them on the PC; 0 where only function 10h reports the keystroke.
TEST(BrowserKeys, GiveThePcsWordsWhereTheTerminalCannotTell) {
  const struct {
    const char* key;
    uint8_t modifiers;
    uint16_t word;
  } cases[] = {
      {"Enter", kw::kCtrl, 0x1C0A},     {"Enter", kw::kAlt, 0},       {"Enter", kw::kShift, 0x1C0D},
      {"Backspace", kw::kCtrl, 0x0E7F}, {"Backspace", kw::kAlt, 0},   {"Backspace", kw::kShift, 0x0E08},
      {"Escape", kw::kCtrl, 0x011B},    {"Escape", kw::kAlt, 0},      {"Escape", kw::kShift, 0x011B},
      {"Enter", kw::kCtrl | kw::kAlt, 0},
      {"[", kw::kCtrl, 0x1A1B},         {"{", kw::kCtrl | kw::kShift, 0x1A1B},
      {"]", kw::kCtrl, 0x1B1D},         {"\\", kw::kCtrl, 0x2B1C},
      {"6", kw::kCtrl, 0x071E},         {"^", kw::kCtrl | kw::kShift, 0x071E},
      {"-", kw::kCtrl, 0x0C1F},         {"_", kw::kCtrl | kw::kShift, 0x0C1F},
      {"2", kw::kCtrl, 0x0300},         {"@", kw::kCtrl | kw::kShift, 0x0300},
      {"1", kw::kCtrl, 0},              {";", kw::kCtrl, 0},          {"[", kw::kAlt, 0},
      {" ", kw::kCtrl, 0x3920},         {" ", kw::kAlt, 0x3920},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BrowserKeyWord(c.key, c.modifiers), c.word) << c.key << " with modifiers " << int(c.modifiers);
}

}  // namespace
