// The terminal's bytes as the PC's keys and mouse buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_words.h"
#include "terminal_input.h"

namespace {

using E = HostEvent;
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
      {"\x1b[1;2A\x1b[a", {E::Key(kw::kUp), E::Key(kw::kUp)}},  // Shift gives the plain arrow, as on the PC
      // Home and End in their xterm, VT220 and rxvt forms.
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~", {E::Key(kw::kHome), E::Key(kw::kHome), E::Key(kw::kHome), E::Key(kw::kHome)}},
      {"\x1b[F\x1bOF\x1b[4~\x1b[8~", {E::Key(kw::kEnd), E::Key(kw::kEnd), E::Key(kw::kEnd), E::Key(kw::kEnd)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {E::Key(kw::kInsert), E::Key(kw::kDelete), E::Key(kw::kPageUp), E::Key(kw::kPageDown)}},
      // st outside the keypad-transmit mode: Insert and Delete as its editing commands.
      {"\x1b[4h\x1b[P", {E::Key(kw::kInsert), E::Key(kw::kDelete)}},
      // Function keys: SS3, VT220, the Linux console.
      {"\x1bOP\x1bOS\x1b[11~\x1b[[A\x1b[[E", {E::Key(kw::FunctionKey(1)), E::Key(kw::FunctionKey(4)), E::Key(kw::FunctionKey(1)), E::Key(kw::FunctionKey(1)), E::Key(kw::FunctionKey(5))}},
      {"\x1b[15~\x1b[17~\x1b[21~", {E::Key(kw::FunctionKey(5)), E::Key(kw::FunctionKey(6)), E::Key(kw::FunctionKey(10))}},
      {"\x1b[23~\x1b[24~x", {E::Key(kw::Character('x'))}},  // F11 and F12 give the PC nothing
      // The keypad in application mode: Enter and the operators; its digit keys and point as
      // with Num Lock off (urxvt, mlterm and st send the digits themselves while it is on), the
      // centre key giving nothing; xterm's and st's other forms of the centre key too.
      {"\x1bOM\x1bOk\x1bOj\x1bOm\x1bOo\x1bOX", {E::Key(kw::kEnter), E::Key(kw::Character('+')), E::Key(kw::Character('*')),
                                                  E::Key(kw::Character('-')), E::Key(kw::Character('/')), E::Key(kw::Character('='))}},
      {"\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy\x1bOn",
       {E::Key(kw::kInsert), E::Key(kw::kEnd), E::Key(kw::kDown), E::Key(kw::kPageDown), E::Key(kw::kLeft),
        E::Key(kw::kRight), E::Key(kw::kHome), E::Key(kw::kUp), E::Key(kw::kPageUp), E::Key(kw::kDelete)}},
      {"\x1bOE\x1b[E\x1b[1;5E", {}},
      // Escape told from Alt: an Escape before a control key is the Escape key.
      {"\x1b", {E::Key(kw::kEscape)}},
      {"\x1b\x1b", {E::Key(kw::kEscape), E::Key(kw::kEscape)}},
      {"\x1b\r", {E::Key(kw::kEscape), E::Key(kw::kEnter)}},
      {"\x1b\x1bx", {E::Key(kw::kEscape), E::Key(0x2D00)}},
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

// Alt, Ctrl and Shift with a key, in the forms terminals send them, as the BIOS key words that
// INT 16h function 00h gives on a US PC keyboard; each row is one key. A word of 0 is a
// keystroke that only the enhanced function 10h reports (its word in the comment): the
// sequence is taken whole and gives nothing.
TEST(TerminalInput, ModifiedKeysGiveThePcsKeyWords) {
  const struct {
    const char* bytes;
    uint16_t word;
  } cases[] = {
      // Alt as an Escape prefix: letters, the digit row, shifted or not, space.
      {"\x1bx", 0x2D00}, {"\x1bX", 0x2D00}, {"\x1bo", 0x1800}, {"\x1b" "1", 0x7800}, {"\x1b!", 0x7800},
      {"\x1b" "9", 0x8000}, {"\x1b" "0", 0x8100}, {"\x1b-", 0x8200}, {"\x1b=", 0x8300}, {"\x1b+", 0x8300},
      {"\x1b ", 0x3920},
      // Alt with the other punctuation: 1B00h 1A00h 2700h 2800h 2900h 2B00h 3300h 3400h 3500h.
      {"\x1b]", 0}, {"\x1b{", 0}, {"\x1b;", 0}, {"\x1b'", 0}, {"\x1b`", 0},
      {"\x1b\\", 0}, {"\x1b,", 0}, {"\x1b.", 0}, {"\x1b?", 0},
      // Alt+O and Alt+[ (1A00h): nothing followed within the escape delay.
      {"\x1bO", 0x1800}, {"\x1b[", 0},
      // Ctrl with the cursor keys (xterm's modifier parameter: 5 Ctrl, 6 Ctrl+Shift); with Up,
      // Down, Insert and Delete 8D00h 9100h 9200h 9300h.
      {"\x1b[1;5D", 0x7300}, {"\x1b[1;5C", 0x7400}, {"\x1b[1;5H", 0x7700}, {"\x1b[1;5F", 0x7500},
      {"\x1b[5;5~", 0x8400}, {"\x1b[6;5~", 0x7600}, {"\x1b[1;6D", 0x7300},
      {"\x1b[1;5A", 0}, {"\x1b[1;5B", 0}, {"\x1b[2;5~", 0}, {"\x1b[3;5~", 0},
      // Alt with them (3 Alt, 7 Alt+Ctrl, 9 Meta), also as an Escape prefix: 9800h A100h 9B00h.
      {"\x1b[1;3A", 0}, {"\x1b[1;7A", 0}, {"\x1b[1;9A", 0}, {"\x1b[6;3~", 0},
      {"\x1b\x1b[A", 0}, {"\x1b\x1bOD", 0},
      // Shift: the plain key where the PC has no word of its own; Shift+Tab.
      {"\x1b[1;2B", 0x5000}, {"\x1b[5;2~", 0x4900}, {"\x1b[Z", 0x0F00},
      // rxvt: Ctrl+arrows in SS3, the modifier as the final byte ($ Shift, ^ Ctrl, @ both).
      {"\x1bOd", 0x7300}, {"\x1bOa", 0}, {"\x1b[5^", 0x8400}, {"\x1b[8^", 0x7500},
      {"\x1b[7$", 0x4700}, {"\x1b[3@", 0}, {"\x1b[11^", 0x5E00},
      // st outside the keypad-transmit mode: Shift+Insert, Ctrl+Insert (9200h), Shift+Delete,
      // Shift+Home, Shift+End, Ctrl+End; Alt+Delete (A300h), not Alt+F1.
      {"\x1b[4l", 0x5200}, {"\x1b[L", 0}, {"\x1b[2K", 0x5300}, {"\x1b[2J", 0x4700},
      {"\x1b[K", 0x4F00}, {"\x1b[J", 0x7500}, {"\x1b\x1b[P", 0},
      // Inside it, as xterm: Ctrl+Delete, Shift+Home, Ctrl+End.
      {"\x1b[3;5~", 0}, {"\x1b[1;2H", 0x4700}, {"\x1b[1;5F", 0x7500},
      // F1 to F10 with Shift, Ctrl and Alt; F11 and F12 in every form (8500h to 8C00h).
      {"\x1b[1;2P", 0x5400}, {"\x1b[1;5P", 0x5E00}, {"\x1b[1;3P", 0x6800}, {"\x1bO2S", 0x5700},
      {"\x1b[15;2~", 0x5800}, {"\x1b[21;5~", 0x6700}, {"\x1b[21;3~", 0x7100},
      {"\x1b\x1b[11~", 0x6800}, {"\x1b\x1bOP", 0x6800}, {"\x1b\x1b[[A", 0x6800},
      {"\x1b[23;2~", 0}, {"\x1b[24;5~", 0}, {"\x1b[24;3~", 0}, {"\x1b\x1b[23~", 0},
  };
  for (const auto& c : cases) {
    std::vector<E> want;
    if (c.word != 0) want.push_back(E::Key(c.word));
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(want)) << "bytes: " << c.bytes;
  }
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

// Bytes arriving in pieces: a lone Escape becomes the Escape key after the escape delay, while
// a sequence split across reads within it is put back together and never turns into stray
// keys; a sequence longer than any known is dropped whole, however it is cut.
TEST(TerminalInput, PiecesAndDeadlines) {
  struct Piece {
    std::string bytes;  // empty: only the clock moves on
    int64_t at_ms;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<E> events;
    int64_t escape_delay_ms = TerminalInputDecoder::kDefaultEscapeDelayMs;
  };
  const std::string digits(100, '1');
  const Case cases[] = {
      {"a lone Escape waits", {{"\x1b", 0}, {"", 49}}, {}},
      {"then it is the Escape key", {{"\x1b", 0}, {"", 50}}, {E::Key(kw::kEscape)}},
      {"an arrow split within the delay", {{"\x1b", 0}, {"[A", 45}}, {E::Key(kw::kUp)}},
      {"an arrow split over the delay: Escape, and the rest stands alone", {{"\x1b", 0}, {"", 50}, {"[A", 60}},
       {E::Key(kw::kEscape), E::Key(kw::Character('[')), E::Key(kw::Character('A'))}},
      {"a longer delay from ESCDELAY", {{"\x1b", 0}, {"", 150}, {"[A", 190}}, {E::Key(kw::kUp)}, 200},
      {"Escape after the delay, then a letter", {{"\x1b", 0}, {"", 60}, {"x", 70}},
       {E::Key(kw::kEscape), E::Key(kw::Character('x'))}},
      {"ESC [ completed within the delay", {{"\x1b[", 0}, {"A", 40}}, {E::Key(kw::kUp)}},
      {"ESC [ alone is Alt+[, which gives nothing", {{"\x1b[", 0}, {"", 50}, {"A", 60}}, {E::Key(kw::Character('A'))}},
      {"ESC O completed within the delay", {{"\x1bO", 0}, {"B", 49}}, {E::Key(kw::kDown)}},
      {"ESC O alone is Alt+O", {{"\x1bO", 0}, {"", 50}, {"B", 55}}, {E::Key(0x1800), E::Key(kw::Character('B'))}},
      {"a sequence waits longer once it has parameters", {{"\x1b[1", 0}, {"", 300}, {";5D", 310}},
       {E::Key(0x7300)}},
      {"an unfinished sequence is dropped after its wait", {{"\x1b[1", 0}, {"", 500}, {"x", 510}},
       {E::Key(kw::Character('x'))}},
      {"a mouse report in pieces", {{"\x1b[<0;1", 0}, {";1M", 50}}, {E::Button(0, true)}},
      {"an X10 report in pieces", {{"\x1b[M ", 0}, {"!!", 50}}, {E::Button(0, true)}},
      {"a UTF-8 letter in pieces", {{"\xc3", 0}, {"\xa9", 50}}, {E::Key(0x0082)}},
      {"half a letter is dropped after its wait", {{"\xc3", 0}, {"", 600}, {"a", 610}}, {E::Key(kw::Character('a'))}},
      {"too long a sequence in one read", {{"\x1b[" + digits + "A" + "b", 0}}, {E::Key(kw::Character('b'))}},
      {"too long a sequence in pieces", {{"\x1b[" + digits.substr(0, 40), 0}, {digits.substr(40), 1}, {"~b", 2}},
       {E::Key(kw::Character('b'))}},
      {"too long a sequence ends at a control byte", {{"\x1b[" + digits, 0}, {"\r", 1}}, {E::Key(kw::kEnter)}},
      {"too long a sequence that stops: what comes after its wait is typed",
       {{"\x1b[" + digits, 0}, {"", 500}, {"12", 510}},
       {E::Key(kw::Character('1')), E::Key(kw::Character('2'))}},
      {"four megabytes of one sequence", {{"\x1b[" + std::string(4 << 20, '9'), 0}, {"Hx", 1}}, {E::Key(kw::Character('x'))}},
  };
  for (const Case& c : cases) {
    TerminalInputDecoder decoder(c.escape_delay_ms);
    std::vector<E> out;
    for (const Piece& piece : c.pieces) {
      if (!piece.bytes.empty()) decoder.Feed(piece.bytes, piece.at_ms, out);
      else decoder.Expire(piece.at_ms, out);
    }
    EXPECT_EQ(Describe(out), Describe(c.events)) << c.what;
  }

  TerminalInputDecoder decoder;
  std::vector<E> out;
  const int64_t delay = TerminalInputDecoder::kDefaultEscapeDelayMs;
  EXPECT_EQ(decoder.Deadline(), -1);
  decoder.Feed("\x1b", 100, out);
  EXPECT_EQ(decoder.Deadline(), 100 + delay);
  decoder.Feed("[", 110, out);
  EXPECT_EQ(decoder.Deadline(), 110 + delay);
  decoder.Feed("1", 120, out);
  EXPECT_EQ(decoder.Deadline(), 120 + TerminalInputDecoder::kSequenceWaitMs);
  decoder.Feed("A", 130, out);
  EXPECT_EQ(decoder.Deadline(), -1);
  decoder.Feed("\x1b[" + digits, 140, out);
  EXPECT_EQ(decoder.Deadline(), 140 + TerminalInputDecoder::kSequenceWaitMs) << "the dropped sequence's rest";
}

TEST(TerminalInput, EscapeDelayFromTheEnvironment) {
  const struct {
    const char* escdelay;
    int64_t ms;
  } cases[] = {{nullptr, 50}, {"", 50}, {"0", 0}, {"25", 25}, {"1000", 1000}, {"60000", 60000},
               {"60001", 50}, {"-5", 50}, {"10ms", 50}, {"abc", 50}};
  for (const auto& c : cases) EXPECT_EQ(EscapeDelayMs(c.escdelay), c.ms) << (c.escdelay ? c.escdelay : "unset");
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
  // The terminal's own F11 is taken whole, and gives the PC nothing.
  decoder.AddKeySequence("\x1b~f", kw::FunctionKey(11));
  out.clear();
  decoder.Feed("\x1b~fx", 10, out);
  EXPECT_EQ(Describe(out), Describe({E::Key(kw::Character('x'))}));
}

}  // namespace
