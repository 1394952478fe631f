#include "terminal_input.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "code_page_850.h"
#include "key_words.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

// A key for the PC, unless its word is 0: a keystroke that the PC's keyboard function drops.
void PushKey(std::vector<HostEvent>& out, uint16_t word) {
  if (word != 0) out.push_back(HostEvent::Key(word));
}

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

// The final byte of a CSI or SS3 cursor or function key; 0 when none.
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

// rxvt's arrows with a modifier in the final byte: a to d for Up, Down, Right, Left.
uint16_t RxvtArrow(uint8_t final) { return final >= 'a' && final <= 'd' ? LetterKey(final - 0x20) : 0; }

// CSI n ~ (and rxvt's $ ^ @ forms): editing keys and F1-F12; 0 when none.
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
    case 23: case 24: return key_words::FunctionKey(n - 12);
    default: return 0;
  }
}

// The numeric parameters of a sequence ("1;5" → 1, 5); an empty or missing one reads 0.
struct Parameters {
  static constexpr int kKept = 4;
  int value[kKept] = {};
  int count = 1;
  int operator[](int k) const { return k < kKept ? value[k] : 0; }
};

Parameters ParametersOf(std::string_view text) {
  Parameters p;
  int k = 0;
  for (char c : text) {
    if (c == ';') {
      p.count = ++k + 1;
    } else if (c >= '0' && c <= '9' && k < Parameters::kKept && p.value[k] < 100000) {
      p.value[k] = p.value[k] * 10 + (c - '0');
    }
  }
  return p;
}

// xterm's modifier parameter: 1 plus a bit each for Shift (1), Alt (2), Ctrl (4) and Meta (8),
// which is Alt to the PC.
uint8_t ModifiersOf(int parameter) {
  if (parameter < 2 || parameter > 16) return 0;
  const int bits = parameter - 1;
  return static_cast<uint8_t>((bits & 1 ? key_words::kShift : 0) | (bits & (2 | 8) ? key_words::kAlt : 0) |
                              (bits & 4 ? key_words::kCtrl : 0));
}

bool IsParameterByte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
// rxvt ends its shifted editing keys with '$'.
bool IsFinalByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

// st's editing keys outside the keypad-transmit mode, which it sends as the terminal's own
// editing commands: ESC [4h Insert, ESC [P Delete, ESC [4l Shift+Insert, ESC [L Ctrl+Insert,
// ESC [2K Shift+Delete, ESC [2J Shift+Home, ESC [K Shift+End, ESC [J Ctrl+End. Its Ctrl+Delete
// (ESC [M) is the start of an X10 mouse report and stays one. Nothing when none.
std::optional<uint16_t> StEditingKey(std::string_view text, uint8_t final, uint8_t modifiers) {
  struct Form {
    std::string_view text;
    uint8_t final;
    uint16_t key_word;
    uint8_t modifiers;
  };
  static const Form kForms[] = {
      {"4", 'h', key_words::kInsert, 0},  {"", 'P', key_words::kDelete, 0},
      {"4", 'l', key_words::kInsert, key_words::kShift}, {"", 'L', key_words::kInsert, key_words::kCtrl},
      {"2", 'K', key_words::kDelete, key_words::kShift}, {"2", 'J', key_words::kHome, key_words::kShift},
      {"", 'K', key_words::kEnd, key_words::kShift},     {"", 'J', key_words::kEnd, key_words::kCtrl},
  };
  for (const Form& form : kForms) {
    if (form.final == final && form.text == text) return key_words::WithModifiers(form.key_word, modifiers | form.modifiers);
  }
  return std::nullopt;
}

// The key of a CSI sequence with its parameters and final byte; 0 when none.
uint16_t CsiKey(std::string_view text, const Parameters& p, uint8_t final, uint8_t modifiers) {
  if (std::optional<uint16_t> word = StEditingKey(text, final, modifiers)) return *word;
  if (uint16_t word = LetterKey(final)) return key_words::WithModifiers(word, modifiers | ModifiersOf(p[1]));
  if (uint16_t word = RxvtArrow(final)) return key_words::WithModifiers(word, modifiers | key_words::kShift);
  if (final == 'Z') return key_words::WithModifiers(key_words::kTab, modifiers | key_words::kShift);
  const uint16_t word = TildeKey(p[0]);
  switch (final) {
    case '~': return key_words::WithModifiers(word, modifiers | ModifiersOf(p[1]));
    case '$': return key_words::WithModifiers(word, modifiers | key_words::kShift);
    case '^': return key_words::WithModifiers(word, modifiers | key_words::kCtrl);
    case '@': return key_words::WithModifiers(word, modifiers | key_words::kCtrl | key_words::kShift);
    default: return 0;
  }
}

// The keypad's digit keys and its point in the keypad-transmit mode (SS3 p to y, n), as the PC's
// keypad gives them with Num Lock off: the terminals that send these forms (urxvt, mlterm, st)
// send the plain digits while Num Lock is on. Its centre key (5) gives nothing. 0 for others.
uint16_t KeypadEditingKey(uint8_t final) {
  static const uint16_t kDigitKeys[10] = {key_words::kInsert, key_words::kEnd,  key_words::kDown,
                                          key_words::kPageDown, key_words::kLeft, 0,
                                          key_words::kRight,  key_words::kHome, key_words::kUp,
                                          key_words::kPageUp};
  if (final >= 'p' && final <= 'y') return kDigitKeys[final - 'p'];
  return final == 'n' ? key_words::kDelete : 0;
}

// The key of an SS3 sequence: the cursor keys in application mode (an old form puts the
// modifier parameter before the final), F1-F4, rxvt's Ctrl+arrows, the keypad in application
// mode; 0 when none.
uint16_t Ss3Key(const Parameters& p, uint8_t final, uint8_t modifiers) {
  if (uint16_t word = LetterKey(final)) return key_words::WithModifiers(word, modifiers | ModifiersOf(p[0]));
  if (uint16_t word = RxvtArrow(final)) return key_words::WithModifiers(word, modifiers | key_words::kCtrl);
  if (final == 'M') return key_words::kEnter;
  if (final == 'n' || (final >= 'p' && final <= 'y'))
    return key_words::WithModifiers(KeypadEditingKey(final), modifiers | ModifiersOf(p[0]));
  // The keypad's operators: * + , - . /, and = (SS3 X).
  if (final >= 'j' && final <= 'o') return AsciiKey(static_cast<uint8_t>(final - 0x40));
  if (final == 'X') return key_words::Character('=');
  return 0;
}

}  // namespace

int64_t EscapeDelayMs(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return TerminalInputDecoder::kDefaultEscapeDelayMs;
  char* end = nullptr;
  long value = std::strtol(escdelay, &end, 10);
  if (*end != '\0' || value < 0 || value > 60000) return TerminalInputDecoder::kDefaultEscapeDelayMs;
  return value;
}

TerminalInputDecoder::TerminalInputDecoder(int64_t escape_delay_ms)
    : escape_delay_ms_(escape_delay_ms), sequence_wait_ms_(std::max(kSequenceWaitMs, escape_delay_ms)) {}

void TerminalInputDecoder::AddKeySequence(std::string_view bytes, uint16_t key_word) {
  if (bytes.size() < 2 || bytes.size() > kLongestSequence || static_cast<uint8_t>(bytes[0]) != kEsc) return;
  terminal_keys_.push_back({std::string(bytes), key_word});
}

void TerminalInputDecoder::Feed(const uint8_t* bytes, size_t count, int64_t now_ms,
                                std::vector<HostEvent>& out) {
  if (count == 0) return;
  last_arrival_ms_ = now_ms;
  std::string_view in(reinterpret_cast<const char*>(bytes), count);
  if (dropping_sequence_) in.remove_prefix(SkipDroppedSequence(in));
  pending_.append(in);
  Run(false, out);
}

void TerminalInputDecoder::Expire(int64_t now_ms, std::vector<HostEvent>& out) {
  int64_t deadline = Deadline();
  if (deadline < 0 || now_ms < deadline) return;
  dropping_sequence_ = false;
  Run(true, out);
}

int64_t TerminalInputDecoder::Deadline() const {
  if (dropping_sequence_) return last_arrival_ms_ + sequence_wait_ms_;
  if (pending_.empty()) return -1;
  // ESC, ESC [, ESC O and ESC ESC may each still be keys of their own.
  const bool short_escape = static_cast<uint8_t>(pending_[0]) == kEsc &&
                            (pending_.size() <= 2 || (pending_.size() == 3 && static_cast<uint8_t>(pending_[1]) == kEsc));
  return last_arrival_ms_ + (short_escape ? escape_delay_ms_ : sequence_wait_ms_);
}

void TerminalInputDecoder::Run(bool timed_out, std::vector<HostEvent>& out) {
  const std::string_view s = pending_;
  size_t at = 0;
  while (at < s.size()) {
    size_t used = DecodeOne(s.substr(at), timed_out, out);
    if (used == 0) break;
    at += used;
  }
  pending_.erase(0, at);
  if (pending_.size() > kLongestSequence) {
    // No sequence is this long: drop it, and its rest as it comes.
    pending_.clear();
    dropping_sequence_ = true;
  }
}

size_t TerminalInputDecoder::SkipDroppedSequence(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && IsParameterByte(static_cast<uint8_t>(bytes[i]))) ++i;
  if (i < bytes.size()) {
    // The byte after the parameters ends the sequence; a final byte goes with it.
    dropping_sequence_ = false;
    if (IsFinalByte(static_cast<uint8_t>(bytes[i]))) ++i;
  }
  return i;
}

size_t TerminalInputDecoder::DecodeOne(std::string_view s, bool timed_out, std::vector<HostEvent>& out) {
  uint8_t b = static_cast<uint8_t>(s[0]);
  if (b == kEsc) return DecodeEscape(s, timed_out, out);
  if (b < 0x80) {
    out.push_back(HostEvent::Key(AsciiKey(b)));
    return 1;
  }
  return DecodeUtf8Character(s, timed_out, out);
}

size_t TerminalInputDecoder::DecodeUtf8Character(std::string_view s, bool timed_out, std::vector<HostEvent>& out) {
  uint8_t lead = static_cast<uint8_t>(s[0]);
  size_t length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0) return 1;  // a stray continuation byte or an invalid lead
  if (s.size() < length) return timed_out ? s.size() : 0;
  size_t index = 0;
  char32_t c = 0;
  if (!DecodeUtf8(s.substr(0, length), index, c)) return index;  // drop up to the byte that broke it
  int code = UnicodeToCp850(c);
  // Only the upper half comes from here: the PC symbols of 01h-1Fh and the house are glyphs,
  // not keys, and a pasted one must not act as a control key.
  if (code >= 0x80) out.push_back(HostEvent::Key(key_words::Character(static_cast<uint8_t>(code))));
  return length;
}

size_t TerminalInputDecoder::DecodeEscape(std::string_view s, bool timed_out, std::vector<HostEvent>& out) {
  for (const KeySequence& key : terminal_keys_) {
    if (s.starts_with(key.bytes)) {
      PushKey(out, key.key_word);
      return key.bytes.size();
    }
    if (!timed_out && s.size() < key.bytes.size() && key.bytes.starts_with(s)) return 0;
  }
  if (s.size() == 1) {
    if (!timed_out) return 0;
    out.push_back(HostEvent::Key(key_words::kEscape));
    return 1;
  }
  const uint8_t second = static_cast<uint8_t>(s[1]);
  if (second == '[' || second == 'O') {
    if (s.size() > 2) return DecodeSequence(s, 0, 0, timed_out, out);
    // Nothing came after them within the escape delay: Alt+[ or Alt+O.
    if (!timed_out) return 0;
    PushKey(out, key_words::Alt(static_cast<char>(second)).value_or(0));
    return 2;
  }
  if (second == kEsc) {
    // Alt as an Escape prefix before a cursor or function key (ESC ESC [ A is Alt+Up);
    // otherwise the first Escape is the Escape key.
    const bool sequence_follows = s.size() > 2 && (s[2] == '[' || s[2] == 'O');
    if (sequence_follows && s.size() > 3) return DecodeSequence(s, 1, key_words::kAlt, timed_out, out);
    if ((s.size() == 2 || sequence_follows) && !timed_out) return 0;
  } else if (std::optional<uint16_t> word = key_words::Alt(static_cast<char>(second))) {
    PushKey(out, *word);
    return 2;
  }
  // Escape followed by a control key or a character of the upper half: the Escape key, and
  // the next byte stands on its own.
  out.push_back(HostEvent::Key(key_words::kEscape));
  return 1;
}

size_t TerminalInputDecoder::DecodeSequence(std::string_view s, size_t at, uint8_t modifiers, bool timed_out,
                                            std::vector<HostEvent>& out) {
  const size_t incomplete = timed_out ? s.size() : 0;
  const bool ss3 = s[at + 1] == 'O';
  size_t i = at + 2;
  if (!ss3 && s[i] == 'M') {
    // X10 mouse report: three raw bytes, each a value plus 32.
    if (s.size() < i + 4) return incomplete;
    int code = static_cast<uint8_t>(s[i + 1]) - 32;
    MouseReport(code, false, (code & 3) == 3, out);
    return i + 4;
  }
  if (!ss3 && s[i] == '[') {
    // The Linux console's F1-F5: ESC [ [ A to E.
    if (s.size() < i + 2) return incomplete;
    uint8_t final = static_cast<uint8_t>(s[i + 1]);
    if (final >= 'A' && final <= 'E') {
      PushKey(out, key_words::WithModifiers(key_words::FunctionKey(final - 'A' + 1), modifiers));
    }
    return i + 2;
  }
  const size_t parameters_start = i;
  while (i < s.size() && IsParameterByte(static_cast<uint8_t>(s[i]))) ++i;
  if (i == s.size()) return incomplete;
  const uint8_t final = static_cast<uint8_t>(s[i]);
  // Not a sequence after all: drop what was read; the byte that broke it stands alone.
  if (!IsFinalByte(final)) return i;
  const size_t length = i + 1;
  if (length > kLongestSequence) return length;  // no sequence this long is known: dropped whole
  const std::string_view text = s.substr(parameters_start, i - parameters_start);
  const Parameters p = ParametersOf(text);
  if (!ss3 && text.starts_with('<')) {
    if ((final == 'M' || final == 'm') && p.count == 3) MouseReport(p[0], final == 'm', false, out);
    return length;
  }
  // Other private forms (the terminal's answers to queries nobody made) are swallowed.
  if (!text.empty() && static_cast<uint8_t>(text[0]) >= 0x3C) return length;
  PushKey(out, ss3 ? Ss3Key(p, final, modifiers) : CsiKey(text, p, final, modifiers));
  return length;
}

// One mouse report: `code` is the button code of the report (low two bits the button, 32 for
// motion, 64 for the wheel). X10 reports a release without saying which button (`release_any`).
void TerminalInputDecoder::MouseReport(int code, bool release, bool release_any,
                                       std::vector<HostEvent>& out) {
  if (code < 0 || (code & (32 | 64 | 128)) != 0) return;  // motion, wheel and extra buttons
  if (release_any) {
    for (uint8_t button = 0; button < 3; ++button) {
      if (buttons_down_ & (1u << button)) out.push_back(HostEvent::Button(button, false));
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
  out.push_back(HostEvent::Button(button, !release));
}
