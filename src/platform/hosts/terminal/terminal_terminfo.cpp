// What the terminfo entry of $TERM adds to the terminal host: the terminal's own key sequences,
// whether it can place and shape the cursor, its keypad-transmit mode and its colours. The
// compiled entry is read here, with no library: a file of a few kilobytes read into a buffer on
// the stack, so that nothing of it can fail for want of memory but the few strings kept.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "key_words.h"
#include "terminal_terminfo.h"

namespace {

// The largest compiled entry terminfo allows (an entry with extended capabilities).
constexpr size_t kLargestEntry = 32768;
constexpr int kLegacyMagic = 0432;  // numbers of 16 bits
constexpr int kWideMagic = 01036;   // numbers of 32 bits

// Indices of the standard capabilities used here, in the order of terminfo's tables.
constexpr int kMaxColours = 13;
constexpr int kCursorAddress = 10;
constexpr int kKeypadLocal = 88;
constexpr int kKeypadTransmit = 89;

// Little-endian fields of the entry, every read within its bounds.
class Fields {
 public:
  Fields(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  size_t left() const { return at_ <= size_ ? size_ - at_ : 0; }
  int Short() {
    if (left() < 2) return Fail();
    int value = static_cast<int16_t>(data_[at_] | data_[at_ + 1] << 8);
    at_ += 2;
    return value;
  }
  int Number(bool wide) {
    if (!wide) return Short();
    if (left() < 4) return Fail();
    uint32_t value = data_[at_] | data_[at_ + 1] << 8 | data_[at_ + 2] << 16 | static_cast<uint32_t>(data_[at_ + 3]) << 24;
    at_ += 4;
    return static_cast<int32_t>(value);
  }
  // The start of `count` bytes, which are skipped.
  const uint8_t* Take(size_t count) {
    if (left() < count) {
      Fail();
      return nullptr;
    }
    const uint8_t* start = data_ + at_;
    at_ += count;
    return start;
  }
  void AlignToEven() {
    if (at_ & 1) ++at_;
  }

 private:
  int Fail() {
    ok_ = false;
    at_ = size_ + 1;
    return -1;
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// One table of an entry: its offsets (16-bit, into `text`) or its numbers.
struct Table {
  const uint8_t* items = nullptr;
  int count = 0;
  int item_size = 2;
  const uint8_t* text = nullptr;
  size_t text_size = 0;

  int Item(int index) const {
    if (index < 0 || index >= count) return -1;
    const uint8_t* p = items + static_cast<size_t>(index) * static_cast<size_t>(item_size);
    if (item_size == 2) return static_cast<int16_t>(p[0] | p[1] << 8);
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  // The string at `offset` in the text, or empty when absent, cancelled or out of bounds.
  std::string_view StringAt(int offset) const {
    if (offset < 0 || static_cast<size_t>(offset) >= text_size) return {};
    const void* end = std::memchr(text + offset, 0, text_size - static_cast<size_t>(offset));
    if (end == nullptr) return {};
    return {reinterpret_cast<const char*>(text + offset), static_cast<size_t>(static_cast<const uint8_t*>(end) - (text + offset))};
  }
  std::string_view String(int index) const { return StringAt(Item(index)); }
};

// A compiled entry: the standard booleans, numbers and strings, then the extended
// capabilities, whose names the entry carries.
struct Entry {
  Table numbers, strings;
  Table extended_numbers, extended_strings;
  const uint8_t* extended_booleans = nullptr;
  int extended_boolean_count = 0;
  Table extended_names;  // offsets of the names of booleans, numbers and strings in that order

  // An extended capability by name: present as a boolean set, a number, or a string.
  bool HasExtended(std::string_view name) const {
    const int total = extended_boolean_count + extended_numbers.count + extended_strings.count;
    for (int i = 0; i < total; ++i) {
      if (extended_names.String(i) != name) continue;
      if (i < extended_boolean_count) return extended_booleans[i] == 1;
      i -= extended_boolean_count;
      if (i < extended_numbers.count) return extended_numbers.Item(i) >= 0;
      return !extended_strings.String(i - extended_numbers.count).empty();
    }
    return false;
  }
};

bool ParseEntry(const uint8_t* data, size_t size, Entry& entry) {
  Fields fields(data, size);
  const int magic = fields.Short();
  const bool wide = magic == kWideMagic;
  if (magic != kLegacyMagic && !wide) return false;
  const int names_size = fields.Short(), boolean_count = fields.Short(), number_count = fields.Short(),
            string_count = fields.Short(), text_size = fields.Short();
  if (!fields.ok() || names_size < 0 || boolean_count < 0 || number_count < 0 || string_count < 0 || text_size < 0)
    return false;
  fields.Take(static_cast<size_t>(names_size) + static_cast<size_t>(boolean_count));
  fields.AlignToEven();
  const int number_size = wide ? 4 : 2;
  entry.numbers = {fields.Take(static_cast<size_t>(number_count * number_size)), number_count, number_size};
  entry.strings.items = fields.Take(static_cast<size_t>(string_count) * 2);
  entry.strings.count = string_count;
  entry.strings.text = fields.Take(static_cast<size_t>(text_size));
  entry.strings.text_size = static_cast<size_t>(text_size);
  if (!fields.ok()) return false;

  // The extended capabilities, when the entry has them: counts, booleans, numbers, the strings'
  // offsets, the names' offsets, then one text of the strings followed by the names.
  fields.AlignToEven();
  if (fields.left() < 10) return true;
  const int booleans = fields.Short(), numbers = fields.Short(), strings = fields.Short();
  fields.Short();  // the count of offsets, strings' and names' together
  const int extended_text_size = fields.Short();
  if (booleans < 0 || numbers < 0 || strings < 0 || extended_text_size < 0) return true;
  const uint8_t* extended_booleans = fields.Take(static_cast<size_t>(booleans));
  fields.AlignToEven();
  Table extended_numbers = {fields.Take(static_cast<size_t>(numbers * number_size)), numbers, number_size};
  Table extended_strings;
  extended_strings.items = fields.Take(static_cast<size_t>(strings) * 2);
  extended_strings.count = strings;
  Table names;
  names.count = booleans + numbers + strings;
  names.items = fields.Take(static_cast<size_t>(names.count) * 2);
  const uint8_t* text = fields.Take(static_cast<size_t>(extended_text_size));
  if (!fields.ok()) return true;  // a damaged extension: the standard part stands
  extended_strings.text = text;
  extended_strings.text_size = static_cast<size_t>(extended_text_size);
  // The names begin where the last string ends.
  size_t names_start = 0;
  for (int i = 0; i < strings; ++i) {
    std::string_view value = extended_strings.String(i);
    if (value.data() == nullptr) continue;
    const size_t end = static_cast<size_t>(reinterpret_cast<const uint8_t*>(value.data()) - text) + value.size() + 1;
    if (end > names_start) names_start = end;
  }
  names.text = text + names_start;
  names.text_size = static_cast<size_t>(extended_text_size) - names_start;
  entry.extended_booleans = extended_booleans;
  entry.extended_boolean_count = booleans;
  entry.extended_numbers = extended_numbers;
  entry.extended_strings = extended_strings;
  entry.extended_names = names;
  return true;
}

// The key capabilities the host knows, by their index in terminfo's string table.
struct KeyCapability {
  int index;
  uint16_t key_word;
};
const KeyCapability kKeys[] = {
    {87, key_words::kUp},     {61, key_words::kDown},     {79, key_words::kLeft},
    {83, key_words::kRight},  {76, key_words::kHome},     {164, key_words::kEnd},
    {82, key_words::kPageUp}, {81, key_words::kPageDown}, {77, key_words::kInsert},
    {59, key_words::kDelete}, {66, key_words::FunctionKey(1)}, {68, key_words::FunctionKey(2)},
    {69, key_words::FunctionKey(3)}, {70, key_words::FunctionKey(4)}, {71, key_words::FunctionKey(5)},
    {72, key_words::FunctionKey(6)}, {73, key_words::FunctionKey(7)}, {74, key_words::FunctionKey(8)},
    {75, key_words::FunctionKey(9)}, {67, key_words::FunctionKey(10)},
    {216, key_words::FunctionKey(11)}, {217, key_words::FunctionKey(12)},
    {148, key_words::WithModifiers(key_words::kTab, key_words::kShift)},
};

// Reads the file at `path` into `buffer`: its size, or 0 when it cannot be read or is larger
// than any entry.
size_t ReadEntryFile(const char* path, uint8_t* buffer, size_t capacity) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t size = 0;
  while (true) {
    if (size == capacity) {
      uint8_t extra;
      if (read(fd, &extra, 1) != 0) size = 0;  // larger than any entry
      break;
    }
    ssize_t count = read(fd, buffer + size, capacity - size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) size = 0;
    if (count <= 0) break;
    size += static_cast<size_t>(count);
  }
  close(fd);
  return size;
}

// Appends `text` to the path being built in `path`, within `capacity`; false when it is full.
bool Append(char* path, size_t capacity, size_t& length, std::string_view text) {
  if (length + text.size() >= capacity) return false;
  std::memcpy(path + length, text.data(), text.size());
  length += text.size();
  path[length] = '\0';
  return true;
}

// Looks for `term` in `directory` in both layouts (x/xterm and 78/xterm); the entry's size.
size_t ReadFromDirectory(std::string_view directory, const char* term, uint8_t* buffer, size_t capacity) {
  if (directory.empty()) return 0;
  static const char kHex[] = "0123456789abcdef";
  const unsigned char first = static_cast<unsigned char>(term[0]);
  const char letter[2] = {static_cast<char>(first), '\0'};
  const char hex[3] = {kHex[first >> 4], kHex[first & 15], '\0'};
  for (const char* folder : {letter, hex}) {
    char path[4096];
    size_t length = 0;
    path[0] = '\0';
    if (Append(path, sizeof path, length, directory) && Append(path, sizeof path, length, "/") &&
        Append(path, sizeof path, length, folder) && Append(path, sizeof path, length, "/") &&
        Append(path, sizeof path, length, term)) {
      if (size_t size = ReadEntryFile(path, buffer, capacity)) return size;
    }
  }
  return 0;
}

// The system's own directories, where an empty element of TERMINFO_DIRS points.
constexpr const char* kSystemDirectories[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

size_t ReadFromSystem(const char* term, uint8_t* buffer, size_t capacity) {
  for (const char* directory : kSystemDirectories) {
    if (size_t size = ReadFromDirectory(directory, term, buffer, capacity)) return size;
  }
  return 0;
}

// Finds the compiled entry of `term` where terminfo looks: $TERMINFO, ~/.terminfo, each folder
// of $TERMINFO_DIRS (an empty one standing for the system's), then the system's folders.
size_t FindEntry(const char* term, uint8_t* buffer, size_t capacity) {
  if (const char* terminfo = std::getenv("TERMINFO")) {
    if (size_t size = ReadFromDirectory(terminfo, term, buffer, capacity)) return size;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    char directory[4096];
    size_t length = 0;
    directory[0] = '\0';
    if (Append(directory, sizeof directory, length, home) && Append(directory, sizeof directory, length, "/.terminfo")) {
      if (size_t size = ReadFromDirectory(directory, term, buffer, capacity)) return size;
    }
  }
  if (const char* dirs = std::getenv("TERMINFO_DIRS")) {
    std::string_view rest = dirs;
    while (true) {
      const size_t colon = rest.find(':');
      std::string_view directory = rest.substr(0, colon);
      size_t size = directory.empty() ? ReadFromSystem(term, buffer, capacity)
                                      : ReadFromDirectory(directory, term, buffer, capacity);
      if (size != 0) return size;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return ReadFromSystem(term, buffer, capacity);
}

// A name that can be looked up as a file name of one folder.
bool UsableName(const char* term) {
  return term != nullptr && term[0] != '\0' && term[0] != '.' && std::strchr(term, '/') == nullptr &&
         std::strlen(term) < 256;
}

// The families of terminals known to take DECSCUSR whether or not their entry says so: a name
// of the family is the family's own or begins with it and '-' or '.' (xterm-256color,
// screen.xterm-256color). tmux and screen pass the sequence on to the terminal they run in.
bool OfAShapingFamily(std::string_view term) {
  static constexpr std::string_view kFamilies[] = {"xterm", "rxvt",  "kitty", "alacritty", "mlterm", "st",
                                                   "stterm", "foot", "tmux",  "screen",    "vte",    "gnome"};
  for (std::string_view family : kFamilies) {
    if (!term.starts_with(family)) continue;
    if (term.size() == family.size() || term[family.size()] == '-' || term[family.size()] == '.') return true;
  }
  return false;
}

}  // namespace

bool TakesCursorShapes(bool entry_has_ss, const char* term, const char* vte_version) {
  if (entry_has_ss) return true;
  if (vte_version != nullptr && *vte_version != '\0') return true;
  return term != nullptr && OfAShapingFamily(term);
}

bool TerminfoFactsOf(const uint8_t* data, size_t size, TerminfoFacts& facts) {
  Entry entry;
  if (!ParseEntry(data, size, entry)) return false;
  facts.cursor_addressing = !entry.strings.String(kCursorAddress).empty();
  facts.keypad_transmit = entry.strings.String(kKeypadTransmit);
  facts.keypad_local = entry.strings.String(kKeypadLocal);
  for (const KeyCapability& key : kKeys) {
    std::string_view sequence = entry.strings.String(key.index);
    if (!sequence.empty()) facts.keys.push_back({std::string(sequence), key.key_word});
  }
  const int colours = entry.numbers.Item(kMaxColours);
  facts.colours = colours > 0 ? colours : -1;
  facts.direct_colour = entry.HasExtended("RGB") || entry.HasExtended("Tc");
  facts.cursor_shapes = entry.HasExtended("Ss");
  return true;
}

TerminfoFacts ReadTerminfo() {
  TerminfoFacts facts;
  const char* term = std::getenv("TERM");
  uint8_t entry[kLargestEntry];
  const size_t size = UsableName(term) ? FindEntry(term, entry, sizeof entry) : 0;
  if (size == 0 || !TerminfoFactsOf(entry, size, facts)) {
    // No entry: taken for an xterm-compatible terminal, unless it names the dumb terminal.
    facts = TerminfoFacts();
    facts.cursor_addressing = term == nullptr || std::strcmp(term, "dumb") != 0;
  }
  facts.cursor_shapes = TakesCursorShapes(facts.cursor_shapes, term, std::getenv("VTE_VERSION"));
  return facts;
}
