// UTF-8 texts as the virtual PC presents them: the conversion of each kind of character, texts
// left as their bytes are, and whole runs that show a UTF-8 text exactly as the same text
// written in code page 850.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "machine_run.h"
#include "screen_text.h"
#include "temp_drive.h"
#include "utf8_text.h"

namespace {

// The code page 850 form of a UTF-8 text, or "untouched" when it is shown as its bytes are.
std::string Presented(const std::string& raw) {
  return ConvertUtf8Text(raw).value_or("untouched");
}

// A source over bytes held in memory; none are there past `end`.
Utf8Source SourceOf(const std::string& text, size_t end = std::string::npos) {
  return Utf8Source{text.size(), [&text, end](size_t position, size_t count, char* to) {
                      if (end != std::string::npos && position + count > end) return false;
                      std::memcpy(to, text.data() + position, count);
                      return true;
                    }};
}

// What a reader gives, in reads of `block` bytes, until a read gives none.
std::string ReadAll(Utf8Reader& reader, size_t block) {
  std::string read;
  std::vector<uint8_t> buffer(block);
  for (size_t got; (got = reader.Read(buffer.data(), block)) != 0;)
    read.append(reinterpret_cast<const char*>(buffer.data()), got);
  return read;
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
      {"other letters and signs of the code page", "ß ñ ø ¥ ¼ ± ² ³ µ × ÷ ¬ ¦ ¤ ı ƒ", "\xE1 \xA4 \x9B \xBE \xAC \xF1 \xFD \xFC \xE6 \x9E \xF6 \xAA \xDD \xCF \xD5 \x9F"},
      {"box drawing and blocks", "╚═╝║╠╣░▒▓█▀▄■", "\xC8\xCD\xBC\xBA\xCC\xB9\xB0\xB1\xB2\xDB\xDF\xDC\xFE"},
      {"quotation marks and apostrophes", "’‘′“”„", "'''\"\"\""},
      {"dashes, hyphens, the minus sign and the ellipsis", "a – b — c… ‐x ‑y −1", "a - b - c... -x -y -1"},
      {"no-break spaces", "1\u00A0000\u202F€", "1\xFF" "000\xFF" "EUR"},
      {"Œ always as OE", "ŒUVRE", "OEUVRE"},
      {"œ shown by the viewer's font", "cœur", "c\x9Cur"},
      {"characters the code page lacks", "日本 € ♪ 𝄞 \u0080", "?? EUR ? ? ?"},
      {"the PC's symbols at the control codes, but those of a meaning", "☺ ► • ↑ ⌂ ○ ◙ ♀ ♪ §",
       "\x01 \x10 \x07 \x18 \x7F ? ? ? ? \xF5"},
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
}

// Code page 850 holds these fourteen at the codes the program takes for Windows letters: there
// they would load the viewer's font and show as those letters. Each takes a plain form instead,
// alone and beside œ, which alone keeps its code 9Ch.
TEST(Utf8Texts, TheCharactersAtTheWindowsLettersCodesTakePlainForms) {
  const std::pair<const char*, const char*> forms[] = {
      {"£", "GBP"}, {"½", "1/2"}, {"╗", "\xBF"}, {"╔", "\xDA"}, {"Ó", "O"},  {"Ô", "O"}, {"þ", "th"},
      {"Þ", "TH"},  {"Ú", "U"},   {"Û", "U"},     {"¯", "-"},     {"¶", "\x14"}, {"¨", "\""}, {"¹", "1"}};
  const std::string windows_codes = "\x9C\xAB\xBB\xC9\xE0\xE2\xE7\xE8\xE9\xEA\xEE\xF4\xF9\xFB";
  for (const auto& [character, form] : forms) {
    EXPECT_EQ(Presented(std::string("a ") + character), std::string("a ") + form) << character;
    // Past the 64 bytes at a time of the Latin-1 letters, and cut by a read's end.
    const std::string run = std::string(70, 'e') + "é" + character + "é";
    EXPECT_EQ(Presented(run), std::string(70, 'e') + "\x82" + form + "\x82") << character;
    const std::string beside_oe = Presented(std::string("cœur ") + character);
    EXPECT_EQ(beside_oe, std::string("c\x9Cur ") + form) << character;
    EXPECT_EQ(beside_oe.find_first_of(windows_codes), 1u) << character;
  }
  // A UTF-8 text of them shows as its plain forms, with the adapter's own font: the hotel's Ô
  // is an O, never the â of the viewer's font.
  TempDir dir;
  dir.Write("HOTEL.TXT", "HÔTEL ╔══╗ 3 £ ½\r\n");
  MachineSettings settings = SettingsWithDriveC(dir.path());
  settings.arguments = {"HOTEL.TXT"};
  HeadlessRun run = RunHeadless(settings, Script().Keys("Escape"));
  ASSERT_FALSE(run.frames.empty());
  EXPECT_FALSE(run.frames.front().user_font);
  EXPECT_NE(ScreenDump(run.frames.front()).find("HOTEL ┌══┐ 3 GBP 1/2"), std::string::npos)
      << ScreenDump(run.frames.front());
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

TEST(Utf8Texts, ReadsOfAnyLengthGiveTheWholeForm) {
  // Characters of each kind and runs of ASCII, joined at random: Latin-1 letters 64 bytes at a
  // time, the others among them, forms of 2 and 3 bytes cut by the reads' ends.
  const std::pair<std::string, std::string> pieces[] = {
      {"a", "a"}, {"Le chemin ", "Le chemin "}, {std::string(70, 'x'), std::string(70, 'x')}, {"\r\n", "\r\n"},
      {"é", "\x82"}, {"à", "\x85"}, {"«", "\xAE"}, {"\u00A0", "\xFF"}, {"…", "..."}, {"€", "EUR"},
      {"Œ", "OE"}, {"’", "'"}, {"╔", "\xDA"}, {"日", "?"}, {"𝄞", "?"}};
  std::mt19937 random(850);
  std::string utf8 = "\xEF\xBB\xBF", cp850;
  while (utf8.size() < 200'000) {
    const auto& [from, to] = pieces[random() % std::size(pieces)];
    utf8 += from;
    cp850 += to;
  }
  bool short_of_memory = true;
  std::shared_ptr<const Utf8Layout> layout = CountUtf8Text(SourceOf(utf8), short_of_memory);
  ASSERT_NE(layout, nullptr);
  EXPECT_FALSE(short_of_memory);
  EXPECT_EQ(layout->size, cp850.size());
  for (size_t block : {1, 2, 3, 63, 64, 65, 4097, 65535}) {
    std::unique_ptr<Utf8Reader> reader = Utf8Reader::Open(layout, SourceOf(utf8));
    ASSERT_NE(reader, nullptr);
    const std::string read = ReadAll(*reader, block);
    EXPECT_EQ(read.size(), cp850.size()) << "blocks of " << block;
    EXPECT_TRUE(read == cp850) << "blocks of " << block << ": first difference at "
                               << std::mismatch(read.begin(), read.end(), cp850.begin(), cp850.end()).first - read.begin();
  }
}

TEST(Utf8Texts, ATextCutShortWhileReadReadsShortAndThenNothing) {
  std::string utf8;
  while (utf8.size() < 400'000) utf8 += "l'été à Noël, « déjà » vu\r\n";
  const std::string whole = ConvertUtf8Text(utf8).value();
  bool short_of_memory = false;
  std::shared_ptr<const Utf8Layout> layout = CountUtf8Text(SourceOf(utf8), short_of_memory);
  ASSERT_NE(layout, nullptr);
  std::unique_ptr<Utf8Reader> reader = Utf8Reader::Open(layout, SourceOf(utf8, 300'000));
  const std::string read = ReadAll(*reader, 65535);
  EXPECT_LT(read.size(), whole.size());
  EXPECT_TRUE(read == whole.substr(0, read.size())) << "the bytes read are the text's as far as they go";
  uint8_t byte = 0;
  EXPECT_EQ(reader->Read(&byte, 1), 0u);
}

TEST(Utf8Texts, BytesThatAreNotUtf8AnywhereInALongTextLeaveItAsItIs) {
  // Among Latin-1 letters and ASCII, at each place of the 64 bytes taken at once and across
  // their ends.
  const struct {
    const char* what;
    std::string bytes;
  } faults[] = {{"a lead without its continuation", "\xC3" "a"},
                {"a lone continuation", "\x80"},
                {"two continuations", "\xC3\xA9\xA9"},
                {"an overlong form", "\xC0\xAF"},
                {"a surrogate", "\xED\xA0\x80"},
                {"a code page 850 letter", "\x82"}};
  std::string letters;
  while (letters.size() < 300) letters += "été à ";
  for (const auto& fault : faults) {
    for (size_t before = 0; before < 140; ++before) {
      const std::string text = std::string(before, 'a') + "é" + fault.bytes + letters;
      EXPECT_EQ(Presented(text), "untouched") << fault.what << " after " << before << " bytes";
    }
  }
  // A lead that ends the text.
  for (size_t before = 0; before < 140; ++before)
    EXPECT_EQ(Presented(std::string(before, 'a') + letters + "\xC3"), "untouched") << before << " bytes before";
}

TEST(Utf8Texts, AFirstCharacterBeyondAsciiFarIntoTheTextStillMakesItUtf8) {
  // After a long run of ASCII, wherever the character falls among the pieces the file is
  // looked at in, across their ends included.
  for (size_t before : {65533u, 65534u, 65535u, 65536u, 1048575u}) {
    for (const auto& [character, size] : {std::pair<std::string, int32_t>{"é", 1}, {"…", 3}, {"𝄞", 1}}) {
      TempDir dir;
      dir.Write("TEXTE.TXT", std::string(before, 'a') + character + "\r\n");
      RunOnMachine(SettingsWithDriveC(dir.path()), [&] {
        DosFile file{};
        OpenExisting(file, MakeText("TEXTE.TXT"), 1);
        ASSERT_EQ(TakeIoResult(), 0);
        EXPECT_EQ(FileLength(file), static_cast<int32_t>(before) + size + 2) << character << " after " << before;
        CloseFile(file);
      });
    }
  }
}
