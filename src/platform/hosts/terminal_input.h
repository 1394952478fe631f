// Decoding what a terminal sends into the PC's input: BIOS key words for the keyboard queue and
// button changes for the mouse driver. The decoder knows both cursor-key modes, the CSI and SS3
// forms of the editing and function keys, Alt as an Escape prefix, UTF-8 characters, and the
// xterm mouse reports in the SGR (1006) and X10 encodings. It is pure: time is passed in, so a
// lone Escape and a sequence split across reads are told apart by the caller's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TerminalEvent {
  enum Kind : uint8_t { kKey, kButton } kind;
  uint16_t key_word;  // kKey: scan code high, character low
  uint8_t button;     // kButton: 0 left, 1 right, 2 middle (the mouse driver's bit numbers)
  bool down;          // kButton: pressed or released

  static TerminalEvent Key(uint16_t word) { return {kKey, word, 0, false}; }
  static TerminalEvent Button(uint8_t button, bool down) { return {kButton, 0, button, down}; }
  bool operator==(const TerminalEvent&) const = default;
};

class TerminalInputDecoder {
 public:
  // An Escape with nothing after it for this long is the Escape key.
  static constexpr int64_t kEscapeWaitMs = 25;
  // A sequence whose rest has not come for this long is dropped whole (never Escape plus
  // stray characters).
  static constexpr int64_t kSequenceWaitMs = 500;

  // A key sequence of this terminal (from its terminfo entry), tried before the usual forms.
  void AddKeySequence(std::string_view bytes, uint16_t key_word);
  // Bytes read from the terminal at `now_ms`; finished keys and reports go to `out`.
  void Feed(const uint8_t* bytes, size_t count, int64_t now_ms, std::vector<TerminalEvent>& out);
  void Feed(std::string_view bytes, int64_t now_ms, std::vector<TerminalEvent>& out) {
    Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_ms, out);
  }
  // Resolves what is pending once its deadline has passed.
  void Expire(int64_t now_ms, std::vector<TerminalEvent>& out);
  // When pending bytes must be resolved (milliseconds on the caller's clock), or -1.
  int64_t Deadline() const;

 private:
  // Decodes one unit at the front of `pending_`: the bytes it used, or 0 when it is incomplete.
  size_t DecodeOne(bool timed_out, std::vector<TerminalEvent>& out);
  size_t DecodeEscape(bool timed_out, std::vector<TerminalEvent>& out);
  size_t DecodeCsi(bool timed_out, std::vector<TerminalEvent>& out);
  size_t DecodeUtf8Character(bool timed_out, std::vector<TerminalEvent>& out);
  void Run(bool timed_out, std::vector<TerminalEvent>& out);
  void MouseReport(int code, bool release, bool release_any, std::vector<TerminalEvent>& out);

  struct KeySequence {
    std::string bytes;
    uint16_t key_word;
  };
  std::vector<KeySequence> terminal_keys_;
  std::string pending_;
  int64_t last_arrival_ms_ = 0;
  uint8_t buttons_down_ = 0;  // bit per button, as the mouse driver numbers them
};
