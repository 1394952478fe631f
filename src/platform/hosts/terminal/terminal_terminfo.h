// The facts the terminal host takes from the terminal's compiled terminfo entry, and where it
// finds that entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the terminfo entry of $TERM tells the host.
struct TerminfoFacts {
  bool cursor_addressing = true;  // cup; false too for TERM=dumb without an entry
  // DECSCUSR cursor shapes: the entry's Ss, or a terminal known to take them (see
  // TakesCursorShapes).
  bool cursor_shapes = false;
  int colours = 16;            // colors: -1 when the entry does not say, 16 without an entry
  bool direct_colour = false;  // RGB or Tc: 24-bit colour
  std::string keypad_transmit;  // smkx: the keypad and cursor keys in application mode
  std::string keypad_local;     // rmkx: back to the terminal's normal mode
  std::vector<std::pair<std::string, uint16_t>> keys;  // the entry's key sequences, as key words
};
// The compiled entry of $TERM, found where terminfo looks for it ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo; both folder layouts).
// Without one, an xterm-compatible terminal is assumed, unless TERM is dumb.
TerminfoFacts ReadTerminfo();
// The facts of a compiled entry (either magic, with or without extended capabilities), except
// the cursor shapes' rule: `cursor_shapes` says whether it has Ss. False when it is no entry.
bool TerminfoFactsOf(const uint8_t* entry, size_t size, TerminfoFacts& facts);
// Whether the host sets the cursor's shape with DECSCUSR: when the entry has Ss, when the
// terminal is VTE (VTE_VERSION set), or when TERM is of a family whose terminals all take it
// (xterm, rxvt, kitty, alacritty, mlterm, st, stterm, foot, vte, gnome; tmux and screen, which
// pass it on): the family's name alone or followed by '-' or '.'.
bool TakesCursorShapes(bool entry_has_ss, const char* term, const char* vte_version);
