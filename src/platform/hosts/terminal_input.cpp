#include "terminal_input.h"

#include "code_page_850.h"
#include "key_words.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// A single byte typed as itself: the control keys and ASCII.
uint16_t AsciiKey(uint8_t b) {
  switch (b) {
    case 0x00: return 0x0300;  // Ctrl+2 (Ctrl+Space, Ctrl+@): scan code 3, no character
    case 0x08:
    case 0x7F: return key_words::kBackspace;
    case 0x09: return key_words::kTab;
    case 0x0D: return key_words::kEnter;
    case 0x20: return key_words::kSpace;
    default: return key_words::Character(b);
  }
}

// The final byte of a CSI or SS3 cursor or function key, modifiers ignored; 0 when none.
uint16_t LetterKey(uint8_t final) {
  switch (final) {
    case 'A': return key_words::kUp;
    case 'B': return key_words::kDown;
    case 'C': return key_words::kRight;
    case 'D': return key_words::kLeft;
    case 'H': return key_words::kHome;
    case 'F': return key_words::kEnd;
    case 'P': return key_words::FunctionKey(1);
    case 'Q': return key_words::FunctionKey(2);
    case 'R': return key_words::FunctionKey(3);
    case 'S': return key_words::FunctionKey(4);
    default: return 0;
  }
}

// CSI n ~ (and rxvt's $ ^ @ forms with modifiers): editing keys and F1-F10; 0 when none.
uint16_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return key_words::kHome;
    case 2: return key_words::kInsert;
    case 3: return key_words::kDelete;
    case 4:
    case 8: return key_words::kEnd;
    case 5: return key_words::kPageUp;
    case 6: return key_words::kPageDown;
    case 11: case 12: case 13: case 14: case 15: return key_words::FunctionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return key_words::FunctionKey(n - 11);
    default: return 0;
  }
}

// The numeric parameters of a CSI sequence ("1;5" → 1, 5); an empty one reads 0.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> values(1, 0);
  for (char c : text) {
    if (c == ';') values.push_back(0);
    else if (c >= '0' && c <= '9' && values.back() < 100000) values.back() = values.back() * 10 + (c - '0');
  }
  return values;
}

bool IsLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

}  // namespace

void TerminalInputDecoder::AddKeySequence(std::string_view bytes, uint16_t key_word) {
  if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != kEsc) return;
  terminal_keys_.push_back({std::string(bytes), key_word});
}

void TerminalInputDecoder::Feed(const uint8_t* bytes, size_t count, int64_t now_ms,
                                std::vector<TerminalEvent>& out) {
  if (count == 0) return;
  pending_.append(reinterpret_cast<const char*>(bytes), count);
  last_arrival_ms_ = now_ms;
  Run(false, out);
}

void TerminalInputDecoder::Expire(int64_t now_ms, std::vector<TerminalEvent>& out) {
  int64_t deadline = Deadline();
  if (deadline >= 0 && now_ms >= deadline) Run(true, out);
}

int64_t TerminalInputDecoder::Deadline() const {
  if (pending_.empty()) return -1;
  bool lone_escape = pending_.size() == 1 && static_cast<uint8_t>(pending_[0]) == kEsc;
  return last_arrival_ms_ + (lone_escape ? kEscapeWaitMs : kSequenceWaitMs);
}

void TerminalInputDecoder::Run(bool timed_out, std::vector<TerminalEvent>& out) {
  while (!pending_.empty()) {
    size_t used = DecodeOne(timed_out, out);
    if (used == 0) return;
    pending_.erase(0, used);
  }
}

size_t TerminalInputDecoder::DecodeOne(bool timed_out, std::vector<TerminalEvent>& out) {
  uint8_t b = static_cast<uint8_t>(pending_[0]);
  if (b == kEsc) return DecodeEscape(timed_out, out);
  if (b < 0x80) {
    out.push_back(TerminalEvent::Key(AsciiKey(b)));
    return 1;
  }
  return DecodeUtf8Character(timed_out, out);
}

size_t TerminalInputDecoder::DecodeUtf8Character(bool timed_out, std::vector<TerminalEvent>& out) {
  uint8_t lead = static_cast<uint8_t>(pending_[0]);
  size_t length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0) return 1;  // a stray continuation byte or an invalid lead
  if (pending_.size() < length) return timed_out ? pending_.size() : 0;
  size_t index = 0;
  char32_t c = 0;
  std::string_view unit(pending_.data(), length);
  if (!DecodeUtf8(unit, index, c)) return index;  // drop up to the byte that broke it
  int code = UnicodeToCp850(c);
  // Only the upper half comes from here: the PC symbols of 01h-1Fh and the house are glyphs,
  // not keys, and a pasted one must not act as a control key.
  if (code >= 0x80) out.push_back(TerminalEvent::Key(key_words::Character(static_cast<uint8_t>(code))));
  return length;
}

size_t TerminalInputDecoder::DecodeEscape(bool timed_out, std::vector<TerminalEvent>& out) {
  std::string_view s = pending_;
  for (const KeySequence& key : terminal_keys_) {
    if (s.substr(0, key.bytes.size()) == key.bytes) {
      out.push_back(TerminalEvent::Key(key.key_word));
      return key.bytes.size();
    }
    if (!timed_out && s.size() < key.bytes.size() && key.bytes.compare(0, s.size(), s) == 0) return 0;
  }
  if (s.size() == 1) {
    if (!timed_out) return 0;
    out.push_back(TerminalEvent::Key(key_words::kEscape));
    return 1;
  }
  uint8_t second = static_cast<uint8_t>(s[1]);
  if (second == '[') return DecodeCsi(timed_out, out);
  if (second == 'O') {
    // SS3: the cursor keys in application mode, F1-F4, the keypad in application mode.
    size_t i = 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;  // an old modifier form: ESC O 5 A
    if (i == s.size()) return timed_out ? s.size() : 0;
    uint8_t final = static_cast<uint8_t>(s[i]);
    if (uint16_t word = LetterKey(final)) out.push_back(TerminalEvent::Key(word));
    else if (final == 'M') out.push_back(TerminalEvent::Key(key_words::kEnter));
    else if (final >= 'j' && final <= 'y') out.push_back(TerminalEvent::Key(AsciiKey(final - 0x40)));
    return i + 1;
  }
  if (IsLetter(second)) {
    out.push_back(TerminalEvent::Key(key_words::Alt(static_cast<char>(second))));
    return 2;
  }
  // Escape followed by anything else (another Escape, a digit, a control key): the Escape key,
  // and the next byte stands on its own.
  out.push_back(TerminalEvent::Key(key_words::kEscape));
  return 1;
}

size_t TerminalInputDecoder::DecodeCsi(bool timed_out, std::vector<TerminalEvent>& out) {
  std::string_view s = pending_;
  const size_t incomplete = timed_out ? s.size() : 0;
  if (s.size() < 3) return incomplete;
  uint8_t third = static_cast<uint8_t>(s[2]);
  if (third == 'M') {
    // X10 mouse report: three raw bytes, each a value plus 32.
    if (s.size() < 6) return incomplete;
    int code = static_cast<uint8_t>(s[3]) - 32;
    MouseReport(code, false, (code & 3) == 3, out);
    return 6;
  }
  if (third == '[') {
    // The Linux console's F1-F5: ESC [ [ A to E.
    if (s.size() < 4) return incomplete;
    uint8_t final = static_cast<uint8_t>(s[3]);
    if (final >= 'A' && final <= 'E') out.push_back(TerminalEvent::Key(key_words::FunctionKey(final - 'A' + 1)));
    return 4;
  }
  size_t i = 2;
  bool sgr_mouse = third == '<';
  bool private_marker = third >= 0x3C && third <= 0x3F;
  if (private_marker) ++i;
  size_t parameters_start = i;
  while (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x30 && static_cast<uint8_t>(s[i]) <= 0x3F) ++i;
  if (i == s.size()) return incomplete;
  uint8_t final = static_cast<uint8_t>(s[i]);
  bool is_final = (final >= 0x40 && final <= 0x7E) || final == '$';
  if (!is_final) {
    // Not a sequence after all: drop what was read; the byte that broke it stands alone.
    return i;
  }
  std::vector<int> p = Parameters(s.substr(parameters_start, i - parameters_start));
  if (sgr_mouse) {
    if ((final == 'M' || final == 'm') && p.size() == 3) MouseReport(p[0], final == 'm', false, out);
  } else if (!private_marker) {
    if (uint16_t word = LetterKey(final)) {
      out.push_back(TerminalEvent::Key(word));
    } else if (final == '~' || final == '$' || final == '^' || final == '@') {
      if (uint16_t tilde = TildeKey(p[0])) out.push_back(TerminalEvent::Key(tilde));
    }
  }
  return i + 1;
}

// One mouse report: `code` is the button code of the report (low two bits the button, 32 for
// motion, 64 for the wheel). X10 reports a release without saying which button (`release_any`).
void TerminalInputDecoder::MouseReport(int code, bool release, bool release_any,
                                       std::vector<TerminalEvent>& out) {
  if (code < 0 || (code & (32 | 64 | 128)) != 0) return;  // motion, wheel and extra buttons
  if (release_any) {
    for (uint8_t button = 0; button < 3; ++button) {
      if (buttons_down_ & (1u << button)) out.push_back(TerminalEvent::Button(button, false));
    }
    buttons_down_ = 0;
    return;
  }
  // The terminal numbers the buttons left, middle, right; the mouse driver left, right, middle.
  static const uint8_t kDriverButton[3] = {0, 2, 1};
  int terminal_button = code & 3;
  if (terminal_button == 3) return;
  uint8_t button = kDriverButton[terminal_button];
  if (release) buttons_down_ &= static_cast<uint8_t>(~(1u << button));
  else buttons_down_ |= static_cast<uint8_t>(1u << button);
  out.push_back(TerminalEvent::Button(button, !release));
}
