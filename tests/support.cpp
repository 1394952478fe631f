#include "support.h"

#include <fstream>
#include <random>

#include "code_page_850.h"
#include "platform/platform.h"

std::string Cp850(const std::string& utf8) { return Utf8ToCp850(utf8); }

std::string TextAt(const ScreenState& screen, int column, int row, int length) {
  std::string out;
  for (int c = column; c < column + length && c < 80; ++c) out += GlyphToUtf8(CharAt(screen, c, row));
  return out;
}

std::string RowText(const ScreenState& screen, int row) { return TextAt(screen, 0, row, 80); }

std::string RowTrimmed(const ScreenState& screen, int row) {
  std::string text = RowText(screen, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

uint8_t CharAt(const ScreenState& screen, int column, int row) { return screen.cells[row * 160 + column * 2]; }

uint8_t AttributeAt(const ScreenState& screen, int column, int row) {
  return screen.cells[row * 160 + column * 2 + 1];
}

bool SpanHasAttribute(const ScreenState& screen, int column, int row, int length, uint8_t attribute) {
  for (int c = column; c < column + length; ++c)
    if (AttributeAt(screen, c, row) != attribute) return false;
  return true;
}

int CursorColumnOf(const ScreenState& screen) { return screen.cursor_location % 80; }
int CursorRowOf(const ScreenState& screen) { return screen.cursor_location / 80; }

std::string ScreenDump(const ScreenState& screen) {
  std::string out;
  for (int row = 0; row < 25; ++row) out += "|" + RowTrimmed(screen, row) + "\n";
  return out;
}

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("feuilloir-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

std::filesystem::path TempDir::MakeDirectory(const std::string& relative) const {
  std::filesystem::path dir = path_ / relative;
  std::filesystem::create_directories(dir);
  return dir;
}

MachineSettings SettingsWithDriveC(const std::filesystem::path& root) {
  MachineSettings settings;
  settings.drives = {{'C', root.string()}};
  settings.current_directory = root.string();
  return settings;
}

CountedString TextOf(const std::string& utf8) {
  std::string bytes = Cp850(utf8);
  return TextOfBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

HeadlessRun RunHeadless(const MachineSettings& settings, const Script& script) {
  return RunHeadlessEntry(settings, ProgramMain, script);
}

namespace {
const std::function<void()>* machine_program = nullptr;
void RunMachineProgram() { (*machine_program)(); }
}  // namespace

HeadlessRun RunOnMachine(const MachineSettings& settings, const std::function<void()>& program,
                         const Script& script) {
  const std::function<void()>* previous = machine_program;
  machine_program = &program;
  HeadlessRun run = RunHeadlessEntry(settings, RunMachineProgram, script);
  machine_program = previous;
  return run;
}

std::string BytesOf(const CountedString& text) {
  return std::string(reinterpret_cast<const char*>(text.text), text.length);
}

std::string Utf8(const CountedString& text) { return Cp850ToUtf8(BytesOf(text)); }
