// DOS files and directories over the host file system: the drive table, a current directory
// per drive kept here (the host process never changes directory), read-only files by DOS
// handle, find-first, and the one translation of host errors into DOS result codes.
//
// A drive's current directory is kept as the host names below its root joined by backslashes,
// so that it leads back to the same host directory whatever those names hold. Names are taken
// whole, up to the 255 characters of a program text: the virtual PC remembers the host form of
// every name it hands the program, so that its code page 850 texts lead back to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "code_page_850.h"
#include "dos_names.h"
#include "machine_internal.h"
#include "platform/dos_services.h"
#include "platform/platform.h"
#include "utf8_text.h"

namespace {

// The longest program text.
constexpr size_t kTextLimit = 255;
// Handles 5 to 19: DOS's twenty handles less the five standard ones.
constexpr size_t kMaxOpenFiles = 15;

constexpr uint8_t kAttributeDirectory = 0x10;
constexpr uint8_t kAttributeArchive = 0x20;

// The closest DOS code of a host error. `names_file` tells a missing file (2) from a missing
// directory on the way to it (3). Never 0.
uint8_t DosCodeOf(int error, bool names_file) {
  switch (error) {
    case ENOENT:
      return names_file ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
      return kDosAccessDenied;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ETIMEDOUT:
    case ESTALE:
      return kDosDriveNotReady;
    case EIO:
      return kDosReadFault;
    default:
      return kDosGeneralFailure;
  }
}

DosState& Dos() { return CurrentMachine->dos; }

CountedString TextOfHostBytes(std::string_view bytes) {
  CountedString text{};
  text.length = static_cast<uint8_t>(std::min(bytes.size(), kTextLimit));
  for (size_t i = 0; i < text.length; ++i) text.text[i] = static_cast<uint8_t>(bytes[i]);
  return text;
}

int32_t ClampedSize(off_t bytes) { return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes); }

// The host file behind a DOS handle, or nullptr when the handle is not open.
OpenHostFile* HostFileOf(uint16_t handle) {
  auto it = Dos().files.find(handle);
  return it == Dos().files.end() ? nullptr : &it->second;
}

// Parses a name as a DOS function takes it and enters every directory before its last
// component, which stays for the caller to look up in `place`.
uint8_t EnterDirectoryOf(const CountedString& name, DosName& parsed, HostDirectory& place) {
  if (!ParseDosName(Dos(), DosFunctionBytes(name), parsed)) return kDosInvalidDrive;
  if (parsed.components.empty()) return parsed.absolute ? kDosPathNotFound : kDosFileNotFound;
  if (parsed.ends_with_separator) return kDosPathNotFound;
  place = StartingDirectory(Dos(), parsed);
  if (int error = EnterComponents(Dos(), parsed, 0, parsed.components.size() - 1, place)) return DosCodeOf(error, false);
  return 0;
}

// The host path and name of the entry that the last component names in `place`; "." and ".."
// name directories themselves.
uint8_t FindLastComponent(const DosName& parsed, HostDirectory& place, std::string& host_path,
                          std::string& host_name) {
  const std::string& last = parsed.components.back();
  if (last == "." || last == "..") {
    size_t at = parsed.components.size() - 1;
    if (int error = EnterComponents(Dos(), parsed, at, at + 1, place)) return DosCodeOf(error, false);
    host_path = place.Path();
    host_name = last;
    return 0;
  }
  if (int error = FindHostEntry(Dos(), place.Path(), last, host_name)) return DosCodeOf(error, true);
  host_path = place.Child(host_name);
  return 0;
}

// True when the name is one the virtual PC handed the program cut to 255 characters: the host
// name it stands for is longer, and the cut name must not open another file.
bool IsCutName(const CountedString& name) {
  std::string_view bytes = DosFunctionBytes(name);
  size_t end = bytes.find_last_not_of('.');
  std::string_view bare = end == std::string_view::npos ? bytes : bytes.substr(0, end + 1);
  const std::set<std::string>& cut = Dos().cut_names;
  return cut.count(std::string(bytes)) != 0 || cut.count(std::string(bare)) != 0;
}

// True when the name is "-" (with the bare dot of no extension or without it) and the host
// gave a text read from standard input: that text is the file.
bool NamesStandardInput(const CountedString& name) {
  if (CurrentMachine->settings.standard_input.empty()) return false;
  std::string_view bytes = DosFunctionBytes(name);
  while (bytes.size() > 1 && bytes.back() == '.') bytes.remove_suffix(1);
  return bytes == "-";
}

uint8_t OpenOnHost(const CountedString& name, uint16_t& handle_out) {
  if (IsCutName(name)) return kDosFileNotFound;
  std::string host_path;
  if (NamesStandardInput(name)) {
    host_path = CurrentMachine->settings.standard_input;
  } else {
    DosName parsed;
    HostDirectory place;
    std::string host_name;
    if (uint8_t code = EnterDirectoryOf(name, parsed, place)) return code;
    if (uint8_t code = FindLastComponent(parsed, place, host_path, host_name)) return code;
  }
  if (Dos().files.size() >= kMaxOpenFiles) return kDosTooManyOpenFiles;
  // Non-blocking, so that a FIFO or a device never holds the open; only plain files (not a
  // directory, a FIFO or a device) are kept.
  int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return DosCodeOf(errno, true);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  DosState& dos = Dos();
  while (dos.next_handle < 5 || dos.files.count(dos.next_handle) != 0) ++dos.next_handle;
  uint16_t handle = dos.next_handle++;
  OpenHostFile& opened = dos.files[handle] = OpenHostFile{fd, host_path};
  auto learnt = dos.sizes_learnt.find(host_path);
  if (learnt != dos.sizes_learnt.end()) opened.size_learnt_before = learnt->second;
  handle_out = handle;
  // Handles count up from 5 in a run, so the handle tells how many opens came before.
  if (CurrentMachine->settings.on_file_open) CurrentMachine->settings.on_file_open(handle - 4, host_path);
  return 0;
}

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Reads `count` bytes at `position` of the file; false when fewer are there.
bool ReadAt(int fd, char* to, size_t count, size_t position) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(fd, to + done, count - done, static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The text of a file, read as the file is now: one cut short meanwhile is a short read, never
// a fault, as it would be mapped.
Utf8Source SourceOf(int fd, size_t size) {
  return Utf8Source{size, [fd](size_t position, size_t count, char* to) { return ReadAt(fd, to, count, position); }};
}

// The layout of the code page 850 text of a file of `size` bytes if it is a UTF-8 text, else
// null. The file is looked at a piece at a time first, so that a text that is no UTF-8 (a code
// page 850 or Windows-1252 one, at its first letter beyond ASCII) costs a piece, and a plain
// ASCII one no more than one buffer of a piece. Null with `short_of_memory` set when the host
// had not the memory to look or count.
std::shared_ptr<const Utf8Layout> CountIfUtf8(int fd, size_t size, bool& short_of_memory) {
  constexpr size_t kPiece = 64u << 10;
  std::unique_ptr<char[]> piece(new (std::nothrow) char[std::min(size, kPiece)]);
  short_of_memory = piece == nullptr;
  if (short_of_memory) return nullptr;
  size_t looked = 0;
  Utf8Look look = Utf8Look::kAsciiSoFar;
  while (looked < size && look == Utf8Look::kAsciiSoFar) {
    const size_t count = std::min(size - looked, kPiece);
    if (!ReadAt(fd, piece.get(), count, looked)) return nullptr;
    size_t seen = 0;
    look = LookAtUtf8(std::string_view(piece.get(), count), looked + count == size, seen);
    if (look == Utf8Look::kNotUtf8) return nullptr;
    looked += seen;
  }
  if (look == Utf8Look::kAsciiSoFar) return nullptr;
  piece.reset();
  return CountUtf8Text(SourceOf(fd, size), short_of_memory);
}

// What identifies a host file as it is now; false when fstat fails.
bool IdentityOf(int fd, PresentedText& now) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  now = PresentedText{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), info.st_size,
                      Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim), nullptr};
  return true;
}

bool SameFile(const PresentedText& was, const PresentedText& now) {
  return was.device == now.device && was.inode == now.inode && was.size == now.size &&
         was.modified_ns == now.modified_ns && was.changed_ns == now.changed_ns;
}

// How a host file is presented: with the layout of its code page 850 text when it is a UTF-8
// text (null layout: shown as its bytes are); the file is counted once while it stays the same.
// Null too when it cannot be read whole: the program's reads then meet the host's own error;
// `short_of_memory` set when the host had not the memory to count it (nothing is remembered
// then: a later open tries again).
PresentedText PresentationOf(int fd, const std::string& host_path, bool& short_of_memory) {
  short_of_memory = false;
  PresentedText now;
  if (!CurrentMachine->settings.utf8_texts || !IdentityOf(fd, now)) return PresentedText{};
  auto known = Dos().presented_texts.find(host_path);
  if (known != Dos().presented_texts.end() && SameFile(known->second, now)) return known->second;
  if (now.size > 0 && now.size <= kLongestConvertedFile)
    now.layout = CountIfUtf8(fd, static_cast<size_t>(now.size), short_of_memory);
  if (short_of_memory) return PresentedText{};
  Dos().presented_texts[host_path] = now;
  return now;
}

// The size a plain file is presented with.
int32_t PresentedSize(const std::string& host_path, off_t host_size) {
  int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ClampedSize(host_size);
  bool short_of_memory = false;
  const PresentedText presented = PresentationOf(fd, host_path, short_of_memory);
  close(fd);
  return ClampedSize(presented.layout != nullptr ? static_cast<off_t>(presented.layout->size) : host_size);
}

// Decides, at the first size or read the program asks of an open file, how it is presented.
OpenHostFile& Presented(OpenHostFile& file) {
  if (!file.presented) {
    file.counted = PresentationOf(file.fd, file.host_path, file.short_of_memory);
    if (!file.short_of_memory && file.counted.layout != nullptr) {
      file.reader = Utf8Reader::Open(file.counted.layout, SourceOf(file.fd, file.counted.layout->source_size));
      file.short_of_memory = file.reader == nullptr;
    }
    file.presented = !file.short_of_memory;
  }
  return file;
}

// The converted bytes of a UTF-8 text from the file's position into conventional memory at
// `linear`: up to `count`, fewer at the text's end or when the file is no longer the one
// counted (then none, or those up to where it changed).
long ReadConverted(OpenHostFile& file, uint32_t linear, size_t count) {
  PresentedText now;
  if (!IdentityOf(file.fd, now) || !SameFile(file.counted, now)) return 0;
  return static_cast<long>(file.reader->Read(ConventionalMemory + linear, count));
}

// Reads up to `count` bytes into conventional memory at `linear`; the bytes read, or -1.
long ReadInto(int fd, uint32_t linear, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = read(fd, ConventionalMemory + linear + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long>(done);
}

}  // namespace

void InitialiseDos(Machine& machine) {
  DosState& dos = machine.dos;
  for (const auto& [letter, root] : machine.settings.drives) {
    char drive = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 0x20) : letter;
    dos.drive_roots[drive] = root;
  }
  if (dos.drive_roots.count('C') == 0 && !dos.drive_roots.empty()) dos.default_drive = dos.drive_roots.begin()->first;

  // Each host argument is one word of the command line, whole: its host path in the program's
  // form, cut to a program text's 255 characters (and then remembered as cut).
  for (const std::string& argument : machine.settings.arguments) {
    std::string word = HandOutHostPath(dos, argument, '/');
    if (word.size() > kTextLimit) {
      word.resize(kTextLimit);
      dos.cut_names.insert(word);
    }
    dos.command_words.push_back(word);
  }

  auto c = dos.drive_roots.find('C');
  if (c == dos.drive_roots.end()) return;

  // The current directory of C: is the host directory expressed below the drive's root, or the
  // root itself when that directory lies elsewhere.
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path start = machine.settings.current_directory.empty() ? fs::current_path(error)
                                                              : fs::path(machine.settings.current_directory);
  fs::path root = fs::weakly_canonical(c->second, error);
  fs::path here = fs::weakly_canonical(start, error);
  fs::path below = here.lexically_relative(root);
  std::string current;
  if (!error && !below.empty() && *below.begin() != "..") {
    for (const fs::path& part : below) {
      if (part == ".") continue;
      if (!current.empty()) current += '\\';
      current += part.string();
    }
  }
  dos.current_directory['C'] = current;
}

CountedString CommandArgument(uint8_t n) {
  const std::vector<std::string>& words = Dos().command_words;
  return n >= 1 && n <= words.size() ? TextOfHostBytes(words[n - 1]) : CountedString{};
}

uint8_t DosOpen(const CountedString& name, uint8_t, uint16_t& handle) { return OpenOnHost(name, handle); }

uint8_t DosClose(uint16_t handle) {
  OpenHostFile* host = HostFileOf(handle);
  if (host == nullptr) return kDosInvalidHandle;
  int fd = host->fd;
  Dos().files.erase(handle);
  if (close(fd) != 0 && errno != EINTR) return DosCodeOf(errno, true);
  return 0;
}

uint8_t DosRead(uint16_t handle, FarAddress buffer, uint16_t count, uint16_t& got) {
  got = 0;
  OpenHostFile* host = HostFileOf(handle);
  if (host == nullptr) return kDosInvalidHandle;
  if (count == 0) return 0;
  OpenHostFile& file = Presented(*host);
  if (file.short_of_memory) return kDosNotEnoughMemory;
  // A converted text whose size is no longer the one the program learnt reads short.
  if (file.reader != nullptr && file.size_learnt_before >= 0 &&
      file.size_learnt_before != static_cast<int64_t>(file.reader->layout().size))
    return 0;
  // The buffer lies in one segment: a block that runs past offset FFFFh wraps to offset 0.
  auto read_into = [&file](uint32_t linear, size_t wanted) -> long {
    return file.reader == nullptr ? ReadInto(file.fd, linear, wanted) : ReadConverted(file, linear, wanted);
  };
  uint16_t offset = static_cast<uint16_t>(buffer & 0xFFFFu);
  size_t first = count;
  if (offset + first > 0x10000u) first = 0x10000u - offset;
  long done = read_into(LinearAddress(buffer, 0), first);
  if (done == static_cast<long>(first) && first < count) {
    long more = read_into(LinearAddress(buffer & 0xFFFF0000u, 0), count - first);
    done = more < 0 ? -1 : done + more;
  }
  if (done < 0) return DosCodeOf(errno, true);
  got = static_cast<uint16_t>(done);
  return 0;
}

uint8_t DosPosition(uint16_t handle, int32_t& position) {
  OpenHostFile* host = HostFileOf(handle);
  if (host == nullptr) return kDosInvalidHandle;
  if (Presented(*host).short_of_memory) return kDosNotEnoughMemory;
  if (host->reader != nullptr) {
    position = ClampedSize(static_cast<off_t>(host->reader->position()));
    return 0;
  }
  off_t at = lseek(host->fd, 0, SEEK_CUR);
  if (at < 0) return DosCodeOf(errno, true);
  position = ClampedSize(at);
  return 0;
}

// A DOS size is 32-bit: a larger host file reads as the largest size, never as a small one.
uint8_t DosSize(uint16_t handle, int32_t& size) {
  OpenHostFile* host = HostFileOf(handle);
  if (host == nullptr) return kDosInvalidHandle;
  OpenHostFile& file = Presented(*host);
  if (file.short_of_memory) return kDosNotEnoughMemory;
  if (file.reader != nullptr) {
    size = ClampedSize(static_cast<off_t>(file.reader->layout().size));
  } else {
    struct stat info;
    if (fstat(file.fd, &info) != 0) return DosCodeOf(errno, true);
    size = ClampedSize(info.st_size);
  }
  // What the program learns now is what the file's later opens must still match.
  file.size_learnt_before = size;
  Dos().sizes_learnt[file.host_path] = size;
  return 0;
}

uint8_t DosDefaultDrive() { return static_cast<uint8_t>(Dos().default_drive - 'A'); }

void DosSelectDrive(uint8_t drive) {
  char letter = static_cast<char>('A' + drive);
  if (drive < 26 && Dos().drive_roots.count(letter) != 0) Dos().default_drive = letter;
}

// The current directory as the program will hold it ("C:\" and the path, at most 255
// characters) is remembered with the host path it stands for, so that the program can always
// return to it, whatever letters its names hold and however long it is.
CountedString DosCurrentPath() {
  DosState& dos = Dos();
  const std::string& host_path = dos.current_directory[dos.default_drive];
  std::string path = HandOutHostPath(dos, host_path, '\\');
  std::string text = std::string(1, dos.default_drive) + ":\\" + path;
  if (text.size() > kTextLimit) text.resize(kTextLimit);
  dos.directory_texts[text] = {dos.default_drive, host_path};
  return TextOfHostBytes(path);
}

uint8_t DosSetDirectory(const CountedString& path) {
  DosState& dos = Dos();
  auto handed_out = dos.directory_texts.find(std::string(DosFunctionBytes(path)));
  if (handed_out != dos.directory_texts.end()) {
    const auto& [drive, host_path] = handed_out->second;
    struct stat info;
    if (stat(DirectoryOnDrive(dos, drive, host_path).Path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return kDosPathNotFound;
    dos.current_directory[drive] = host_path;
    return 0;
  }
  DosName parsed;
  if (!ParseDosName(dos, DosFunctionBytes(path), parsed)) return kDosInvalidDrive;
  if (parsed.components.empty() && !parsed.absolute) return kDosPathNotFound;
  HostDirectory place = StartingDirectory(dos, parsed);
  if (int error = EnterComponents(dos, parsed, 0, parsed.components.size(), place)) return DosCodeOf(error, false);
  std::string current;
  for (const std::string& part : place.parts) {
    if (!current.empty()) current += '\\';
    current += part;
  }
  dos.current_directory[parsed.drive] = current;
  return 0;
}

uint8_t FindFirstEntry(const CountedString& name, uint8_t attributes, SearchRecord& found) {
  DosName parsed;
  HostDirectory place;
  if (uint8_t code = EnterDirectoryOf(name, parsed, place)) return code;

  // Directories match only when the search asks for them; plain files always; nothing else.
  auto accept = [&](const std::string& host_path, const std::string& host_name) {
    struct stat info;
    if (stat(host_path.c_str(), &info) != 0) return false;
    bool directory = S_ISDIR(info.st_mode);
    if (!(directory ? (attributes & kAttributeDirectory) != 0 : S_ISREG(info.st_mode))) return false;
    std::string cp850 = Utf8ToCp850(host_name);
    found.attributes = directory ? kAttributeDirectory : kAttributeArchive;
    found.size = directory ? 0 : PresentedSize(host_path, info.st_size);
    found.name = TextOfHostBytes(cp850);
    return true;
  };

  // A name handed out with a ? for a letter code page 850 lacks names that entry, not a pattern.
  const std::string& last = parsed.components.back();
  std::string handed_out;
  if (HasWildcards(last) && !FindHandedOutSpelling(Dos(), place.Path(), last, handed_out)) {
    for (const std::string& entry : HostEntries(place.Path()))
      if (MatchesPattern(last, entry) && accept(place.Child(entry), entry)) return 0;
    return kDosNoMoreFiles;
  }
  std::string host_path, host_name;
  if (uint8_t code = FindLastComponent(parsed, place, host_path, host_name)) return code;
  return accept(host_path, host_name) ? 0 : kDosFileNotFound;
}
