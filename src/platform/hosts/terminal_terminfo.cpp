// What the terminfo entry of $TERM adds to the terminal host: the terminal's own key sequences,
// whether it can place and shape the cursor, and its colour count. Kept apart because <term.h>
// defines a macro for every capability name.
// Our headers first, so that those macros cannot reach them.
#include "key_words.h"
#include "terminal_host.h"

#include <cstdlib>
#include <cstring>

#include <curses.h>
#include <term.h>

namespace {

std::string StringCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::string();
  return value;
}

}  // namespace

TerminfoFacts ReadTerminfo(int fd) {
  TerminfoFacts facts;
  int status = 0;
  if (setupterm(nullptr, fd, &status) != OK) {
    // No entry: taken for an xterm-compatible terminal, unless it names the dumb terminal.
    const char* term = std::getenv("TERM");
    facts.cursor_addressing = term == nullptr || std::strcmp(term, "dumb") != 0;
    return facts;
  }
  facts.cursor_addressing = !StringCapability("cup").empty();
  static const struct {
    const char* name;
    uint16_t key_word;
  } kKeys[] = {
      {"kcuu1", key_words::kUp},     {"kcud1", key_words::kDown},
      {"kcub1", key_words::kLeft},   {"kcuf1", key_words::kRight},
      {"khome", key_words::kHome},   {"kend", key_words::kEnd},
      {"kpp", key_words::kPageUp},   {"knp", key_words::kPageDown},
      {"kich1", key_words::kInsert}, {"kdch1", key_words::kDelete},
      {"kf1", key_words::FunctionKey(1)}, {"kf2", key_words::FunctionKey(2)},
      {"kf3", key_words::FunctionKey(3)}, {"kf4", key_words::FunctionKey(4)},
      {"kf5", key_words::FunctionKey(5)}, {"kf6", key_words::FunctionKey(6)},
      {"kf7", key_words::FunctionKey(7)}, {"kf8", key_words::FunctionKey(8)},
      {"kf9", key_words::FunctionKey(9)}, {"kf10", key_words::FunctionKey(10)},
      {"kf11", key_words::FunctionKey(11)}, {"kf12", key_words::FunctionKey(12)},
      {"kcbt", key_words::WithModifiers(key_words::kTab, key_words::kShift)},
  };
  for (const auto& key : kKeys) {
    std::string sequence = StringCapability(key.name);
    if (!sequence.empty()) facts.keys.push_back({sequence, key.key_word});
  }
  facts.cursor_shapes = !StringCapability("Ss").empty();
  const int colours = tigetnum("colors");
  facts.colours = colours > 0 ? colours : -1;
  // RGB is a flag in most entries, a number or a string in some; Tc is tmux's flag.
  facts.direct_colour = tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || tigetnum("RGB") > 0 ||
                        !StringCapability("RGB").empty();
  del_curterm(cur_term);
  return facts;
}
