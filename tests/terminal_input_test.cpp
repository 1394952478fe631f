// The terminal's bytes as the PC's keys and mouse buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_words.h"
#include "terminal_input.h"

namespace {

using E = TerminalEvent;
namespace kw = key_words;

std::string Describe(const std::vector<E>& events) {
  std::string out;
  char text[32];
  for (const E& e : events) {
    if (e.kind == E::kKey) std::snprintf(text, sizeof text, "key %04X ", e.key_word);
    else std::snprintf(text, sizeof text, "button %d %s ", e.button, e.down ? "down" : "up");
    out += text;
  }
  return out;
}

// Everything decoded from `bytes` arriving at once, with every deadline passed afterwards.
std::vector<E> Decode(const std::string& bytes) {
  TerminalInputDecoder decoder;
  std::vector<E> out;
  decoder.Feed(bytes, 0, out);
  decoder.Expire(10000, out);
  return out;
}

struct KeyCase {
  const char* bytes;
  std::vector<E> events;
};

TEST(TerminalInput, BytesGiveTheseKeys) {
  const KeyCase cases[] = {
      {"a", {E::Key(kw::Character('a'))}},
      {"Z9", {E::Key(kw::Character('Z')), E::Key(kw::Character('9'))}},
      {" ", {E::Key(kw::kSpace)}},
      {"\r", {E::Key(kw::kEnter)}},
      {"\t", {E::Key(kw::kTab)}},
      {"\x7f", {E::Key(kw::kBackspace)}},
      {"\x08", {E::Key(kw::kBackspace)}},
      {"\x01", {E::Key(0x0001)}},  // Ctrl+A
      {"\x1a", {E::Key(0x001A)}},  // Ctrl+Z
      {"\xc3\xa9", {E::Key(0x0082)}},      // é typed gives its code page 850 code
      {"\xc2\xab\xc3\x87", {E::Key(0x00AE), E::Key(0x0080)}},  // « Ç
      {"\xe2\x82\xac", {}},                // € has no code page 850 code
      {"\xe2\x98\xba", {}},                // ☺ is a glyph, not Ctrl+A
      {"\xa9x", {E::Key(kw::Character('x'))}},  // a stray continuation byte is dropped
      // Cursor keys, normal and application mode.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {E::Key(kw::kUp), E::Key(kw::kDown), E::Key(kw::kRight), E::Key(kw::kLeft)}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {E::Key(kw::kUp), E::Key(kw::kDown), E::Key(kw::kRight), E::Key(kw::kLeft)}},
      {"\x1b[1;5A\x1b[1;2D", {E::Key(kw::kUp), E::Key(kw::kLeft)}},  // modifiers dropped
      // Home and End in their xterm, VT220 and rxvt forms.
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~", {E::Key(kw::kHome), E::Key(kw::kHome), E::Key(kw::kHome), E::Key(kw::kHome)}},
      {"\x1b[F\x1bOF\x1b[4~\x1b[8~", {E::Key(kw::kEnd), E::Key(kw::kEnd), E::Key(kw::kEnd), E::Key(kw::kEnd)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {E::Key(kw::kInsert), E::Key(kw::kDelete), E::Key(kw::kPageUp), E::Key(kw::kPageDown)}},
      {"\x1b[5;5~\x1b[6$", {E::Key(kw::kPageUp), E::Key(kw::kPageDown)}},
      // Function keys: SS3, VT220, the Linux console, modified.
      {"\x1bOP\x1bOS\x1b[11~\x1b[[A\x1b[[E", {E::Key(kw::FunctionKey(1)), E::Key(kw::FunctionKey(4)), E::Key(kw::FunctionKey(1)), E::Key(kw::FunctionKey(1)), E::Key(kw::FunctionKey(5))}},
      {"\x1b[15~\x1b[17~\x1b[21~\x1b[1;2P", {E::Key(kw::FunctionKey(5)), E::Key(kw::FunctionKey(6)), E::Key(kw::FunctionKey(10)), E::Key(kw::FunctionKey(1))}},
      {"\x1b[23~\x1b[24~", {}},  // F11 and F12: the BIOS read of the program has none
      // The keypad in application mode.
      {"\x1bOM\x1bOp\x1bOy\x1bOk", {E::Key(kw::kEnter), E::Key(kw::Character('0')), E::Key(kw::Character('9')), E::Key(kw::Character('+'))}},
      // Alt+letter, Escape told from it.
      {"\x1bx\x1bX", {E::Key(0x2D00), E::Key(0x2D00)}},
      {"\x1b", {E::Key(kw::kEscape)}},
      {"\x1b\x1b", {E::Key(kw::kEscape), E::Key(kw::kEscape)}},
      {"\x1b\r", {E::Key(kw::kEscape), E::Key(kw::kEnter)}},
      // Sequences nobody asked for are swallowed whole.
      {"\x1b[99~\x1b[?1;2c\x1b[>0;95;0cq", {E::Key(kw::Character('q'))}},
      {"\x1b[1\r", {E::Key(kw::kEnter)}},  // a broken sequence gives up its breaking byte
      {"a\x1b[Bb", {E::Key(kw::Character('a')), E::Key(kw::kDown), E::Key(kw::Character('b'))}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.events)) << "bytes: " << c.bytes;
  }
  // Ctrl+Space (a null byte): scan code 3 without a character, as on the PC.
  EXPECT_EQ(Describe(Decode(std::string("\0", 1))), Describe({E::Key(0x0300)}));
}

TEST(TerminalInput, MouseReportsInBothEncodings) {
  const KeyCase cases[] = {
      // SGR: button;column;row, M pressed, m released; left 0, middle 1, right 2.
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {E::Button(0, true), E::Button(0, false)}},
      {"\x1b[<2;1;1M\x1b[<1;300;200M", {E::Button(1, true), E::Button(2, true)}},
      {"\x1b[<16;1;1M", {E::Button(0, true)}},  // with Ctrl held
      {"\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<64;1;1m", {}},  // the wheel is no button
      {"\x1b[<32;5;5M\x1b[<35;5;5M", {}},  // motion
      // X10: three bytes of value + 32; code 3 releases whatever is down.
      {"\x1b[M !!\x1b[M#!!", {E::Button(0, true), E::Button(0, false)}},
      {"\x1b[M\"!!\x1b[M!!!\x1b[M#!!", {E::Button(1, true), E::Button(2, true), E::Button(1, false), E::Button(2, false)}},
      {"\x1b[M`!!\x1b[Ma!!", {}},  // the wheel
      {"\x1b[M \xff\xc3" "a", {E::Button(0, true), E::Key(kw::Character('a'))}},  // raw position bytes
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.events)) << "bytes: " << c.bytes;
  }
}

// Bytes arriving in pieces: a lone Escape becomes the Escape key after its short wait, while
// a sequence split across reads is put back together and never turns into stray keys.
TEST(TerminalInput, PiecesAndDeadlines) {
  struct Piece {
    const char* bytes;
    int64_t at_ms;
  };
  struct Case {
    std::vector<Piece> pieces;  // bytes == nullptr: only the clock moves on
    std::vector<E> events;
  };
  const Case cases[] = {
      {{{"\x1b", 0}, {nullptr, 24}}, {}},
      {{{"\x1b", 0}, {nullptr, 25}}, {E::Key(kw::kEscape)}},
      {{{"\x1b", 0}, {"[A", 20}}, {E::Key(kw::kUp)}},
      {{{"\x1b", 0}, {nullptr, 30}, {"x", 40}}, {E::Key(kw::kEscape), E::Key(kw::Character('x'))}},
      {{{"\x1b[1", 0}, {nullptr, 300}, {";5A", 310}}, {E::Key(kw::kUp)}},
      {{{"\x1b[", 0}, {nullptr, 600}, {"x", 610}}, {E::Key(kw::Character('x'))}},
      {{{"\x1bO", 0}, {nullptr, 499}, {"B", 499}}, {E::Key(kw::kDown)}},
      {{{"\x1b[<0;1", 0}, {";1M", 50}}, {E::Button(0, true)}},
      {{{"\x1b[M ", 0}, {"!!", 50}}, {E::Button(0, true)}},
      {{{"\xc3", 0}, {"\xa9", 50}}, {E::Key(0x0082)}},
      {{{"\xc3", 0}, {nullptr, 600}, {"a", 610}}, {E::Key(kw::Character('a'))}},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    TerminalInputDecoder decoder;
    std::vector<E> out;
    for (const Piece& piece : cases[n].pieces) {
      if (piece.bytes != nullptr) decoder.Feed(piece.bytes, piece.at_ms, out);
      else decoder.Expire(piece.at_ms, out);
    }
    EXPECT_EQ(Describe(out), Describe(cases[n].events)) << "case " << n;
  }

  TerminalInputDecoder decoder;
  std::vector<E> out;
  EXPECT_EQ(decoder.Deadline(), -1);
  decoder.Feed("\x1b", 100, out);
  EXPECT_EQ(decoder.Deadline(), 100 + TerminalInputDecoder::kEscapeWaitMs);
  decoder.Feed("[", 110, out);
  EXPECT_EQ(decoder.Deadline(), 110 + TerminalInputDecoder::kSequenceWaitMs);
  decoder.Feed("A", 120, out);
  EXPECT_EQ(decoder.Deadline(), -1);
}

// A terminal's own sequences (from terminfo) are known before the usual forms, and a prefix
// of one waits for the rest.
TEST(TerminalInput, TerminalKeySequences) {
  TerminalInputDecoder decoder;
  decoder.AddKeySequence("\x1b~h", kw::kHome);
  std::vector<E> out;
  decoder.Feed("\x1b~", 0, out);
  EXPECT_TRUE(out.empty());
  decoder.Feed("h\x1b[B", 5, out);
  EXPECT_EQ(Describe(out), Describe({E::Key(kw::kHome), E::Key(kw::kDown)}));
}

}  // namespace
