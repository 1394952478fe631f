// The terminal host's own reader of compiled terminfo entries, checked against ncurses' tools
// (tput, infocmp, tic) on the system's entries and on entries compiled for the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "key_words.h"
#include "temp_drive.h"
#include "terminal_host.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

// An environment variable set for the scope, and put back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TerminfoFacts FactsOf(const char* term) {
  ScopedVariable set_term("TERM", term);
  return ReadTerminfo();
}

// What ncurses reads of a capability: the string tput prints, empty when absent.
std::string Tput(const std::string& term, const std::string& capability) {
  int status = 0;
  std::string out = Shell("tput -T " + Quote(term) + " " + capability + " 2>/dev/null", &status);
  return status == 0 ? out : std::string();
}

bool InfocmpHas(const std::string& term, const std::string& capability) {
  int status = 0;
  Shell("infocmp -x -1 " + Quote(term) + " 2>/dev/null | grep -qE '^\t" + capability + "[,#=]'", &status);
  return status == 0;
}

uint16_t KeyOf(const TerminfoFacts& facts, const std::string& sequence) {
  for (const auto& [bytes, word] : facts.keys)
    if (bytes == sequence) return word;
  return 0;
}

// Each entry of the system that the terminal host meets reads as ncurses reads it.
TEST(Terminfo, SystemEntriesReadAsNcursesReadsThem) {
  int found = 0;
  for (const char* term : {"xterm", "xterm-256color", "xterm-direct", "st-256color", "rxvt-unicode-256color",
                           "xterm-kitty", "kitty", "alacritty", "mlterm", "foot", "tmux-256color", "screen",
                           "linux", "vt100", "vte-256color", "dumb"}) {
    if (Shell("infocmp " + std::string(term) + " >/dev/null 2>&1 && echo yes") != "yes\n") continue;
    SCOPED_TRACE(term);
    ++found;
    const TerminfoFacts facts = FactsOf(term);
    EXPECT_EQ(facts.cursor_addressing, !Tput(term, "cup 0 0").empty());
    EXPECT_EQ(facts.keypad_transmit, Tput(term, "smkx"));
    EXPECT_EQ(facts.keypad_local, Tput(term, "rmkx"));
    const std::string colours = Tput(term, "colors");
    EXPECT_EQ(facts.colours, colours.empty() ? -1 : std::stoi(colours));
    EXPECT_EQ(facts.direct_colour, InfocmpHas(term, "RGB") || InfocmpHas(term, "Tc"));
    for (const auto& [capability, word] : {std::pair<const char*, uint16_t>{"kich1", key_words::kInsert},
                                           {"kdch1", key_words::kDelete}, {"khome", key_words::kHome},
                                           {"kend", key_words::kEnd}, {"kcuu1", key_words::kUp},
                                           {"kf5", key_words::FunctionKey(5)}}) {
      const std::string sequence = Tput(term, capability);
      if (!sequence.empty()) {
        EXPECT_EQ(KeyOf(facts, sequence), word) << capability;
      }
    }
    // Ss when the entry has it, and the rule by name besides.
    if (InfocmpHas(term, "Ss")) {
      EXPECT_TRUE(facts.cursor_shapes);
    }
  }
  EXPECT_GE(found, 4) << "too few terminfo entries on this system";
}

// An entry compiled for the test: both magics, both folder layouts, every place terminfo
// looks, and damaged files, which read as no entry at all.
class CompiledEntry : public ::testing::Test {
 protected:
  // Compiles `source` with tic into `directory`; the compiled file.
  fs::path Compile(const fs::path& directory, const std::string& name, const std::string& source) {
    const fs::path file = dir_.path() / (name + ".src");
    std::ofstream(file) << source;
    fs::create_directories(directory);
    int status = 0;
    std::string out = Shell("tic -x -o " + Quote(directory.string()) + " " + Quote(file.string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return directory / name.substr(0, 1) / name;
  }
  TempDir dir_;
};

TEST_F(CompiledEntry, BothMagicsAndTheExtendedCapabilities) {
  const fs::path base = dir_.path() / "ti";
  // Colours past 32767 make tic write numbers of 32 bits (magic 01036).
  const fs::path narrow = Compile(base, "essai-etroit",
                                  "essai-etroit|entree d'essai,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#8, kich1=\\E[4h,\n"
                                  "\tkdch1=\\E[P, smkx=\\E=, rmkx=\\E>, Ss=\\E[%p1%d q, Tc,\n");
  const fs::path wide = Compile(base, "essai-large",
                                "essai-large|entree d'essai,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#0x1000000, RGB,\n");
  const fs::path none = Compile(base, "essai-nu", "essai-nu|entree d'essai,\n\tcup=\\E[%i%p1%d;%p2%dH,\n");
  auto magic = [](const fs::path& file) {
    std::string bytes = ReadHostFile(file);
    return bytes.size() < 2 ? -1 : static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
  };
  EXPECT_EQ(magic(narrow), 0432);
  EXPECT_EQ(magic(wide), 01036);
  ScopedVariable terminfo("TERMINFO", base.c_str());

  TerminfoFacts facts = FactsOf("essai-etroit");
  EXPECT_TRUE(facts.cursor_addressing);
  EXPECT_EQ(facts.colours, 8);
  EXPECT_TRUE(facts.direct_colour);
  EXPECT_TRUE(facts.cursor_shapes);
  EXPECT_EQ(facts.keypad_transmit, "\x1b=");
  EXPECT_EQ(facts.keypad_local, "\x1b>");
  EXPECT_EQ(KeyOf(facts, "\x1b[4h"), key_words::kInsert);
  EXPECT_EQ(KeyOf(facts, "\x1b[P"), key_words::kDelete);

  facts = FactsOf("essai-large");
  EXPECT_EQ(facts.colours, 0x1000000);
  EXPECT_TRUE(facts.direct_colour);
  EXPECT_FALSE(facts.cursor_shapes);

  facts = FactsOf("essai-nu");
  EXPECT_EQ(facts.colours, -1);
  EXPECT_FALSE(facts.direct_colour);
  EXPECT_TRUE(facts.keypad_transmit.empty());
  EXPECT_TRUE(facts.keys.empty());

  // Every cut of the file and every byte changed reads as an entry or as none, never more.
  const std::string bytes = ReadHostFile(narrow);
  for (size_t length = 0; length < bytes.size(); ++length) {
    TerminfoFacts cut;
    TerminfoFactsOf(reinterpret_cast<const uint8_t*>(bytes.data()), length, cut);
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(0xFF);
    TerminfoFacts damaged;
    TerminfoFactsOf(reinterpret_cast<const uint8_t*>(changed.data()), changed.size(), damaged);
  }
}

TEST_F(CompiledEntry, FoundWhereTerminfoLooks) {
  const std::string source = "essai|entree d'essai,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#88,\n";
  const fs::path home = dir_.path() / "maison";
  const fs::path first = dir_.path() / "premier", second = dir_.path() / "second";
  ScopedVariable no_terminfo("TERMINFO", nullptr);
  ScopedVariable no_dirs("TERMINFO_DIRS", nullptr);
  ScopedVariable set_home("HOME", home.c_str());
  EXPECT_EQ(FactsOf("essai").colours, 16) << "no entry: an xterm-compatible terminal";
  EXPECT_TRUE(FactsOf("essai").cursor_addressing);
  EXPECT_FALSE(FactsOf("dumb").cursor_addressing);

  // The hashed layout (65/essai) as the x/name one.
  Compile(second, "essai", source);
  fs::create_directories(second / "65");
  fs::rename(second / "e" / "essai", second / "65" / "essai");
  {
    ScopedVariable dirs("TERMINFO_DIRS", (first.string() + "::" + second.string()).c_str());
    EXPECT_EQ(FactsOf("essai").colours, 88);
    EXPECT_GT(FactsOf("xterm").colours, 0) << "the empty element: the system's folders";
  }
  Compile(home / ".terminfo", "essai", "essai|entree d'essai,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#77,\n");
  {
    ScopedVariable dirs("TERMINFO_DIRS", second.c_str());
    EXPECT_EQ(FactsOf("essai").colours, 77) << "~/.terminfo before TERMINFO_DIRS";
    Compile(first, "essai", "essai|entree d'essai,\n\tcup=\\E[%i%p1%d;%p2%dH, colors#66,\n");
    ScopedVariable terminfo("TERMINFO", first.c_str());
    EXPECT_EQ(FactsOf("essai").colours, 66) << "TERMINFO first";
  }
  // A file that is no entry counts as none (an xterm-compatible terminal of 16 colours); a name
  // is never a path.
  fs::create_directories(first / "z");
  std::ofstream(first / "z" / "zero") << "not an entry";
  fs::copy_file(first / "e" / "essai", first / "essai");
  ScopedVariable terminfo("TERMINFO", (first / "z").c_str());
  EXPECT_EQ(FactsOf("zero").colours, 16);
  EXPECT_TRUE(FactsOf("zero").cursor_addressing);
  EXPECT_EQ(FactsOf("../essai").colours, 16);
}

// DECSCUSR by the entry's Ss, by VTE_VERSION, or by the terminal's family.
TEST(Terminfo, CursorShapesByTerminal) {
  const struct {
    const char* term;
    bool shapes;
  } cases[] = {
      {"xterm", true},        {"xterm-256color", true},  {"xterm-kitty", true},   {"rxvt-unicode-256color", true},
      {"rxvt", true},         {"kitty", true},           {"alacritty", true},     {"mlterm", true},
      {"st-256color", true},  {"stterm-256color", true}, {"st", true},            {"foot", true},
      {"tmux-256color", true}, {"screen", true},         {"screen.xterm-256color", true},
      {"vte-256color", true}, {"gnome-256color", true},  {"linux", false},        {"vt100", false},
      {"dumb", false},        {"st52", false},           {"xtermish", false},     {"", false},
      {"cons25", false},      {"sun", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TakesCursorShapes(false, c.term, nullptr), c.shapes) << c.term;
    EXPECT_TRUE(TakesCursorShapes(true, c.term, nullptr)) << c.term;
    EXPECT_TRUE(TakesCursorShapes(false, c.term, "6800")) << c.term;
  }
  EXPECT_FALSE(TakesCursorShapes(false, nullptr, ""));
  // Through the environment, as the host reads it: urxvt's, kitty's and mlterm's entries lack
  // Ss, the rule gives them shapes all the same; the Linux console gets none.
  ScopedVariable no_vte("VTE_VERSION", nullptr);
  for (const char* term : {"rxvt-unicode-256color", "xterm-kitty", "mlterm"}) EXPECT_TRUE(FactsOf(term).cursor_shapes) << term;
  EXPECT_FALSE(FactsOf("linux").cursor_shapes);
}

}  // namespace
