// UTF-8 texts as the virtual PC presents them: the conversion of each kind of character, texts
// left as their bytes are, and whole runs that show a UTF-8 text exactly as the same text
// written in code page 850.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "platform/platform.h"
#include "invariants.h"
#include "machine_run.h"
#include "screen_text.h"
#include "temp_drive.h"
#include "utf8_text.h"

namespace {

// The code page 850 form of a UTF-8 text, or "untouched" when it is shown as its bytes are.
std::string Presented(const std::string& raw) {
  std::optional<std::string> converted = ConvertUtf8Text(raw);
  return converted ? *converted : "untouched";
}

// A text's bytes as a source that `cut_at` cuts short and whose byte at `changed_at` reads as
// 0xFF, to stand for a file changed since it was counted.
struct MemorySource {
  std::string bytes;
  size_t cut_at = SIZE_MAX, changed_at = SIZE_MAX;
  Utf8Source Source() {
    return Utf8Source{bytes.size(), [this](size_t position, size_t count, char* to) {
                        const size_t n = position >= cut_at ? 0 : std::min(count, cut_at - position);
                        std::memcpy(to, bytes.data() + position, n);
                        if (changed_at >= position && changed_at < position + n) to[changed_at - position] = '\xFF';
                        return n;
                      }};
  }
};

// A few megabytes of characters of every kind, drawn at random but the same in every run, so
// that the counting pass's checkpoints fall in every kind of character: and what they mean.
std::u32string MixedText(size_t characters, bool with_redrawn) {
  std::mt19937 draw(20260101);
  std::u32string text;
  const size_t kinds = sizeof fuzzing::kUtf8Alphabet / sizeof fuzzing::kUtf8Alphabet[0];
  while (text.size() < characters) {
    const char32_t c = fuzzing::kUtf8Alphabet[draw() % kinds];
    if (!with_redrawn && std::u32string_view(U"£½╗╔ÓÔþÞÚÛ¯¶¨¹").find(c) != std::u32string_view::npos) continue;
    text += c;
  }
  return text;
}

std::string Utf8Of(const std::u32string& text) {
  std::string utf8;
  for (char32_t c : text) AppendUtf8(utf8, c);
  return utf8;
}

// A run of the program on one text file, ended by the keys.
HeadlessRun ShowFile(const std::string& bytes, const Script& script, bool utf8_texts = true) {
  TempDir dir;
  dir.Write("TEXTE.TXT", bytes);
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.arguments = {"TEXTE.TXT"};
  settings.utf8_texts = utf8_texts;
  return RunHeadless(settings, script);
}

void ExpectSameScreens(const HeadlessRun& shown, const HeadlessRun& expected, const char* what) {
  EXPECT_EQ(shown.outcome.exit_code, expected.outcome.exit_code) << what;
  ASSERT_EQ(shown.frames.size(), expected.frames.size()) << what;
  for (size_t k = 0; k < shown.frames.size(); ++k)
    EXPECT_TRUE(shown.frames[k].SameAs(expected.frames[k]))
        << what << ", frame " << k << ":\n" << ScreenDump(shown.frames[k]) << "expected:\n" << ScreenDump(expected.frames[k]);
}

}  // namespace

TEST(Utf8Texts, EachCharacterBecomesItsCodeOrItsPlainForm) {
  const struct {
    const char* what;
    std::string utf8;
    std::string cp850;
  } cases[] = {
      {"French letters and guillemets", "« Été à l'œil, ça ira ! » ÀÉÈÊÎÙÇ", "\xAE \x90t\x82 \x85 l'\x9Cil, \x87" "a ira ! \xAF \xB7\x90\xD4\xD2\xD7\xEB\x80"},
      {"other letters and signs of the code page", "ß ñ ø £ ¥ ½ ¼ ± ² ³ µ × ÷ ¬ ¦ ¤ ı ƒ", "\xE1 \xA4 \x9B \x9C \xBE \xAB \xAC \xF1 \xFD \xFC \xE6 \x9E \xF6 \xAA \xDD \xCF \xD5 \x9F"},
      {"box drawing and blocks", "╔═╗║╚╝░▒▓█▀▄■", "\xC9\xCD\xBB\xBA\xC8\xBC\xB0\xB1\xB2\xDB\xDF\xDC\xFE"},
      {"quotation marks and apostrophes", "’‘′“”„", "'''\"\"\""},
      {"dashes, hyphens, the minus sign and the ellipsis", "a – b — c… ‐x ‑y −1", "a - b - c... -x -y -1"},
      {"no-break spaces", "1\u00A0000\u202F€", "1\xFF" "000\xFF" "EUR"},
      {"Œ always as OE", "ŒUVRE", "OEUVRE"},
      {"œ shown by the viewer's font", "cœur", "c\x9Cur"},
      {"œ as oe beside a character whose code the font redraws", "cœur à 10 £", "coeur \x85 10 \x9C"},
      {"characters the code page lacks", "日本 € ☺ 𝄞 \u0080", "?? EUR ? ? ?"},
      {"a byte-order mark is dropped", "\xEF\xBB\xBFtexte", "texte"},
      {"a byte-order mark past the start is a character the code page lacks", "a\xEF\xBB\xBF" "b", "a?b"},
      {"control codes stay", "a\tb\r\nc\x0C\x7F" "é", "a\tb\r\nc\x0C\x7F\x82"},
      {"plain ASCII", "plain text\r\n", "untouched"},
      {"Windows-1252 letters", "\xE9t\xE9 \xE0 la \x9C", "untouched"},
      {"code page 850 letters", "\x82t\x82 \x85 la", "untouched"},
      {"an overlong form", "é \xC0\xAF", "untouched"},
      {"an overlong form of three bytes", "é \xE0\x80\xAF", "untouched"},
      {"a surrogate", "é \xED\xA0\x80", "untouched"},
      {"beyond U+10FFFF", "é \xF4\x90\x80\x80", "untouched"},
      {"cut short at the end", "é \xE2\x80", "untouched"},
      {"a lone continuation byte", "é \x80", "untouched"},
  };
  for (const auto& c : cases) EXPECT_EQ(Presented(c.utf8), c.cp850) << c.what;

  // Each character whose code the viewer's font redraws makes œ oe.
  const std::pair<const char*, char> redrawn[] = {
      {"£", '\x9C'}, {"½", '\xAB'}, {"╗", '\xBB'}, {"╔", '\xC9'}, {"Ó", '\xE0'}, {"Ô", '\xE2'}, {"þ", '\xE7'},
      {"Þ", '\xE8'}, {"Ú", '\xE9'}, {"Û", '\xEA'}, {"¯", '\xEE'}, {"¶", '\xF4'}, {"¨", '\xF9'}, {"¹", '\xFB'}};
  for (const auto& [character, code] : redrawn)
    EXPECT_EQ(Presented(std::string("œ ") + character), std::string("oe ") + code) << character;
}

TEST(Utf8Texts, AUtf8TextShowsAsTheSameTextInCodePage850InBothViews) {
  const std::string short_utf8 = "Le café de la gare\r\n« Où ? » dit-elle — déjà…\r\nUn cœur\r\n";
  const std::string short_cp850 = "Le caf\x82 de la gare\r\n\xAE O\x97 ? \xAF dit-elle - d\x82j\x85...\r\nUn c\x9Cur\r\n";
  std::string long_utf8, long_cp850;
  for (int k = 0; k < 60; ++k) {
    long_utf8 += "Ligne " + std::to_string(k) + " : l’été à Noël, « très » bien…\r\n";
    long_cp850 += "Ligne " + std::to_string(k) + " : l'\x82t\x82 \x85 No\x89l, \xAE tr\x8As \xAF bien...\r\n";
  }
  const Script window = Script().Keys("Escape");
  const Script scroll = Script().Keys("Down", "PageDown", "End", "Escape");
  ExpectSameScreens(ShowFile(short_utf8, window), ShowFile(short_cp850, window), "the window view");
  ExpectSameScreens(ShowFile(long_utf8, scroll), ShowFile(long_cp850, scroll), "the scroll view");
  // The œ of the short text loads the viewer's font, which shows it as œ.
  HeadlessRun run = ShowFile(short_utf8, window);
  ASSERT_FALSE(run.frames.empty());
  EXPECT_TRUE(run.frames.back().user_font);
}

TEST(Utf8Texts, TheSwitchOffShowsTheBytes) {
  HeadlessRun off = ShowFile("Le café\r\n", Script().Keys("Escape"), /*utf8_texts=*/false);
  ASSERT_FALSE(off.frames.empty());
  EXPECT_NE(ScreenDump(off.frames.back()).find("Le caf├®"), std::string::npos) << ScreenDump(off.frames.back());
}

TEST(Utf8Texts, TheSizeAndTheLimitAreTheConvertedText) {
  // 20,000,001 bytes of UTF-8 that are 100 bytes fewer in code page 850: shown to the end.
  std::string text;
  text.reserve(20'000'001);
  for (int k = 0; k < 100; ++k) text += "é\r\n";
  while (text.size() < 20'000'001) text += std::string(70, 'a') + "\r\n";
  text.resize(20'000'001 - 3);
  text += "FIN";
  HeadlessRun run = ShowFile(text, Script().Keys("End", "Escape"));
  EXPECT_EQ(run.outcome.exit_code, 0) << ScreenDump(run.final_screen);
  ASSERT_GE(run.frames.size(), 2u) << ScreenDump(run.final_screen);
  EXPECT_NE(RowText(run.frames[1], 23).find("FIN"), std::string::npos) << ScreenDump(run.frames[1]);

  // The size a probe and a search give is the converted size.
  TempDir dir;
  dir.Write("TEXTE.TXT", "été\r\n");
  RunOnMachine(SettingsWithDriveC(dir.path()), [] {
    DosFile file{};
    OpenExisting(file, MakeText("TEXTE.TXT"), 1);
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(FileLength(file), 5);
    SearchRecord found{};
    ASSERT_EQ(FindFirstEntry(MakeText("TEXTE.TXT"), 0x10, found), 0);
    EXPECT_EQ(found.size, 5);
    CloseFile(file);
  });
}

TEST(Utf8Texts, AConvertedTextThatChangesBetweenThePassesIsAShortRead) {
  TempDir dir;
  dir.Write("TEXTE.TXT", "Le café de la gare\r\n");
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.arguments = {"TEXTE.TXT"};
  // Opens 1 and 2 are the probes, 3 the open for good, 4 the rewind before the view.
  settings.on_file_open = [&dir](int count, const std::string&) {
    if (count == 4) dir.Write("TEXTE.TXT", "Le café de la gare, plus long\r\n");
  };
  HeadlessRun run = RunHeadless(settings, Script().Keys("Escape"));
  EXPECT_EQ(run.outcome.exit_code, 100) << ScreenDump(run.final_screen);
}

TEST(Utf8Texts, ReadsAnywhereGiveTheConvertedBytes) {
  for (bool with_redrawn : {false, true}) {
    const std::u32string text = MixedText(2'500'000, with_redrawn);
    MemorySource file{Utf8Of(text)};
    const std::string meant = fuzzing::MeantInCodePage850(text);
    const std::string what = with_redrawn ? "œ as oe" : "œ by the font";
    bool short_of_memory = false;
    std::shared_ptr<const Utf8Layout> layout = CountUtf8Text(file.Source(), short_of_memory);
    ASSERT_NE(layout, nullptr) << what;
    ASSERT_EQ(layout->size, meant.size()) << what;
    EXPECT_EQ(layout->oe_as_letters, with_redrawn);
    ASSERT_GT(layout->checkpoint_count, 20u) << what;
    std::unique_ptr<Utf8Reader> reader = Utf8Reader::Open(layout, file.Source());
    ASSERT_NE(reader, nullptr);
    auto read = [&](size_t offset, size_t count) {
      std::string got(count, '\0');
      got.resize(reader->Read(offset, reinterpret_cast<uint8_t*>(got.data()), count));
      return got;
    };
    // Through from the start in the program's blocks, twice.
    for (int pass = 0; pass < 2; ++pass) {
      std::string whole;
      for (std::string block; !(block = read(whole.size(), 65535)).empty();) whole += block;
      EXPECT_TRUE(whole == meant) << what << ", pass " << pass;
    }
    // Around each checkpoint, where a read boundary may cut a form of several bytes, and at
    // places drawn anywhere, forwards and backwards.
    for (size_t k = 0; k < layout->checkpoint_count; ++k) {
      const size_t at = layout->checkpoints[k].output;
      for (size_t from = at > 3 ? at - 3 : 0; from <= at + 3 && from < meant.size(); ++from)
        for (size_t count : {1, 2, 3, 5})
          ASSERT_EQ(read(from, count), meant.substr(from, count)) << what << ", " << count << " at " << from;
    }
    std::mt19937 draw(7);
    for (int k = 0; k < 200; ++k) {
      const size_t from = draw() % meant.size(), count = draw() % 70000;
      ASSERT_EQ(read(from, count), meant.substr(from, count)) << what << ", " << count << " at " << from;
    }
    EXPECT_EQ(read(meant.size(), 10), "");
  }
}

TEST(Utf8Texts, ALetterCutByTheEndOfAPieceReadIsCountedWhole) {
  // A letter of two bytes at each place of the last eight bytes of a piece of 64 or 128 KB read
  // at a time, its first byte ending the piece at worst.
  for (size_t piece : {size_t{64} << 10, size_t{128} << 10}) {
    for (size_t before_end = 1; before_end <= 9; ++before_end) {
      const std::u32string text = std::u32string(piece - before_end, U'x') + U"éb" + std::u32string(300, U'€');
      EXPECT_EQ(Presented(Utf8Of(text)), fuzzing::MeantInCodePage850(text)) << piece << ", " << before_end;
    }
  }
}

TEST(Utf8Texts, ATextThatChangedSinceItWasCountedReadsShort) {
  const std::u32string text = MixedText(1'000'000, false);
  const std::string meant = fuzzing::MeantInCodePage850(text);
  MemorySource file{Utf8Of(text)};
  bool short_of_memory = false;
  std::shared_ptr<const Utf8Layout> layout = CountUtf8Text(file.Source(), short_of_memory);
  ASSERT_NE(layout, nullptr);
  // Cut short, or a byte that is no longer UTF-8 there: the reads end before it, never past
  // what the text meant up to there.
  for (bool cut : {true, false}) {
    MemorySource changed = file;
    (cut ? changed.cut_at : changed.changed_at) = file.bytes.size() / 2;
    std::unique_ptr<Utf8Reader> reader = Utf8Reader::Open(layout, changed.Source());
    ASSERT_NE(reader, nullptr);
    std::string whole(meant.size(), '\0');
    size_t got = 0;
    for (size_t n; (n = reader->Read(got, reinterpret_cast<uint8_t*>(whole.data()) + got, 65535)) > 0;) got += n;
    EXPECT_LT(got, meant.size() / 2) << (cut ? "cut" : "changed");
    EXPECT_GT(got, meant.size() / 4) << (cut ? "cut" : "changed");
    EXPECT_TRUE(whole.compare(0, got, meant, 0, got) == 0) << (cut ? "cut" : "changed");
  }
}

TEST(Utf8Texts, AFileChangedBetweenTheCountAndTheReadsReadsShort) {
  // Counted at the length, read in part, then written anew: the next read is short, as the
  // program reports.
  TempDir dir;
  dir.Write("TEXTE.TXT", "été comme hiver\r\n");
  HeadlessRun run = RunOnMachine(SettingsWithDriveC(dir.path()), [&dir] {
    DosFile file{};
    OpenExisting(file, MakeText("TEXTE.TXT"), 1);
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(FileLength(file), 17);
    FarAddress block = AllocateBlock(16);
    ReadBlock(file, block, 2);
    EXPECT_EQ(FarPeek(block, 0), 0x82);
    EXPECT_EQ(FarPeek(block, 1), 't');
    dir.Write("TEXTE.TXT", "ÉTÉ COMME HIVER, ET PLUS\r\n");
    ReadBlock(file, block, 2);
  });
  EXPECT_EQ(run.outcome.exit_code, 100);
}
