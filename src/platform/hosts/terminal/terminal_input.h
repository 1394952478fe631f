// Decoding what a terminal sends into the PC's input: BIOS key words for the keyboard queue (as
// the PC's keyboard function gives them: the keys it drops are decoded and give nothing) and
// button changes for the mouse driver. The decoder knows both cursor-key modes, the CSI and SS3
// forms of the editing and function keys with their Shift, Ctrl and Alt forms (xterm's
// parameters and rxvt's finals), Alt as an Escape prefix, UTF-8 characters, and the xterm
// mouse reports in the SGR (1006) and X10 encodings. It is pure: time is passed in, so a lone
// Escape and a sequence split across reads are told apart by the caller's clock. Its work is
// linear in its input: an unfinished sequence is never scanned again from its start, and one
// longer than any it knows is dropped whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_events.h"

// The escape delay that the ESCDELAY environment variable asks for (milliseconds, as ncurses
// programs read it), or the default when it is unset or no number from 0 to 60000.
int64_t EscapeDelayMs(const char* escdelay);

class TerminalInputDecoder {
 public:
  // How long an Escape waits for the rest of a sequence: with nothing after it, it is then the
  // Escape key, and ESC [ and ESC O are Alt+[ and Alt+O.
  static constexpr int64_t kDefaultEscapeDelayMs = 50;
  // A longer sequence whose rest has not come for this long (or for the escape delay, when
  // that is longer) is dropped whole, never Escape plus stray characters.
  static constexpr int64_t kSequenceWaitMs = 500;
  // The longest sequence the decoder knows, mouse reports with large positions included.
  static constexpr size_t kLongestSequence = 32;

  explicit TerminalInputDecoder(int64_t escape_delay_ms = kDefaultEscapeDelayMs);

  // A key sequence of this terminal (from its terminfo entry), tried before the usual forms.
  void AddKeySequence(std::string_view bytes, uint16_t key_word);
  // Bytes read from the terminal at `now_ms`; finished keys and reports go to `out`.
  void Feed(const uint8_t* bytes, size_t count, int64_t now_ms, std::vector<HostEvent>& out);
  void Feed(std::string_view bytes, int64_t now_ms, std::vector<HostEvent>& out) {
    Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_ms, out);
  }
  // Resolves what is pending once its deadline has passed.
  void Expire(int64_t now_ms, std::vector<HostEvent>& out);
  // When pending bytes must be resolved (milliseconds on the caller's clock), or -1.
  int64_t Deadline() const;

 private:
  // Each decodes one unit at the front of `s`, the bytes it used, or 0 when it is incomplete.
  size_t DecodeOne(std::string_view s, bool timed_out, std::vector<HostEvent>& out);
  size_t DecodeEscape(std::string_view s, bool timed_out, std::vector<HostEvent>& out);
  // A CSI or SS3 sequence whose ESC stands at `at` (1 after an Alt prefix); `modifiers` are
  // held besides those the sequence names.
  size_t DecodeSequence(std::string_view s, size_t at, uint8_t modifiers, bool timed_out,
                        std::vector<HostEvent>& out);
  size_t DecodeUtf8Character(std::string_view s, bool timed_out, std::vector<HostEvent>& out);
  void Run(bool timed_out, std::vector<HostEvent>& out);
  // Drops the rest of a sequence that grew too long from the front of `bytes`: the bytes used.
  size_t SkipDroppedSequence(std::string_view bytes);
  void MouseReport(int code, bool release, bool release_any, std::vector<HostEvent>& out);

  struct KeySequence {
    std::string bytes;
    uint16_t key_word;
  };
  std::vector<KeySequence> terminal_keys_;
  int64_t escape_delay_ms_;
  int64_t sequence_wait_ms_;
  std::string pending_;           // an unfinished unit, at most kLongestSequence bytes
  bool dropping_sequence_ = false;  // the rest of a sequence that grew too long is skipped
  int64_t last_arrival_ms_ = 0;
  uint8_t buttons_down_ = 0;  // bit per button, as the mouse driver numbers them
};
