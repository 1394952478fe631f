// DOS files and directories over the host file system: the drive table, a current directory
// per drive kept here (the host process never changes directory), read-only files by DOS
// handle, find-first, and the one translation of host errors into DOS result codes.
//
// A drive's current directory is kept as the host names below its root joined by backslashes,
// so that it leads back to the same host directory whatever those names hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "code_page_850.h"
#include "dos_names.h"
#include "machine_internal.h"
#include "platform/dos_services.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kFileNotFound = 2;
constexpr uint8_t kPathNotFound = 3;
constexpr uint8_t kTooManyOpenFiles = 4;
constexpr uint8_t kAccessDenied = 5;
constexpr uint8_t kNotEnoughMemory = 8;
constexpr uint8_t kInvalidDrive = 15;
constexpr uint8_t kNoMoreFiles = 18;
constexpr uint8_t kInvalidHandle = 6;
constexpr uint8_t kDriveNotReady = 152;
constexpr uint8_t kReadFault = 161;
constexpr uint8_t kGeneralFailure = 162;

// DOS names are taken on their first 79 characters, as the run-time layer's file records hold.
constexpr size_t kNameLimit = 79;
// Handles 5 to 19: DOS's twenty handles less the five standard ones.
constexpr size_t kMaxOpenFiles = 15;

constexpr uint8_t kAttributeDirectory = 0x10;
constexpr uint8_t kAttributeArchive = 0x20;

// The closest DOS code of a host error. `names_file` tells a missing file (2) from a missing
// directory on the way to it (3). Never 0.
uint8_t DosCodeOf(int error, bool names_file) {
  switch (error) {
    case ENOENT:
      return names_file ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
      return kAccessDenied;
    case ENOMEM:
      return kNotEnoughMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ETIMEDOUT:
    case ESTALE:
      return kDriveNotReady;
    case EIO:
      return kReadFault;
    default:
      return kGeneralFailure;
  }
}

DosState& Dos() { return CurrentMachine->dos; }

CountedString TextOfHostBytes(std::string_view bytes) {
  CountedString text{};
  text.length = static_cast<uint8_t>(bytes.size() > 255 ? 255 : bytes.size());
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
  if (!ParseDosName(Dos(), DosFunctionBytes(name, kNameLimit), parsed)) return kInvalidDrive;
  if (parsed.components.empty()) return parsed.absolute ? kPathNotFound : kFileNotFound;
  if (parsed.ends_with_separator) return kPathNotFound;
  place = StartingDirectory(Dos(), parsed);
  if (int error = EnterComponents(parsed, 0, parsed.components.size() - 1, place)) return DosCodeOf(error, false);
  return 0;
}

// The host path and name of the entry that the last component names in `place`; "." and ".."
// name directories themselves.
uint8_t FindLastComponent(const DosName& parsed, HostDirectory& place, std::string& host_path,
                          std::string& host_name) {
  const std::string& last = parsed.components.back();
  if (last == "." || last == "..") {
    size_t at = parsed.components.size() - 1;
    if (int error = EnterComponents(parsed, at, at + 1, place)) return DosCodeOf(error, false);
    host_path = place.Path();
    host_name = last;
    return 0;
  }
  if (int error = FindHostEntry(place.Path(), last, host_name)) return DosCodeOf(error, true);
  host_path = place.Child(host_name);
  return 0;
}

uint8_t OpenOnHost(const CountedString& name, uint16_t& handle_out) {
  DosName parsed;
  HostDirectory place;
  std::string host_path, host_name;
  if (uint8_t code = EnterDirectoryOf(name, parsed, place)) return code;
  if (uint8_t code = FindLastComponent(parsed, place, host_path, host_name)) return code;
  if (Dos().files.size() >= kMaxOpenFiles) return kTooManyOpenFiles;
  // Non-blocking, so that a FIFO or a device never holds the open; only plain files (not a
  // directory, a FIFO or a device) are kept.
  int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return DosCodeOf(errno, true);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  DosState& dos = Dos();
  while (dos.next_handle < 5 || dos.files.count(dos.next_handle) != 0) ++dos.next_handle;
  uint16_t handle = dos.next_handle++;
  dos.files[handle] = OpenHostFile{fd, host_path};
  handle_out = handle;
  // Handles count up from 5 in a run, so the handle tells how many opens came before.
  if (CurrentMachine->settings.on_file_open) CurrentMachine->settings.on_file_open(handle - 4, host_path);
  return 0;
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

uint8_t DosOpen(const CountedString& name, uint8_t, uint16_t& handle) { return OpenOnHost(name, handle); }

uint8_t DosClose(uint16_t handle) {
  OpenHostFile* host = HostFileOf(handle);
  if (host == nullptr) return kInvalidHandle;
  int fd = host->fd;
  Dos().files.erase(handle);
  if (close(fd) != 0 && errno != EINTR) return DosCodeOf(errno, true);
  return 0;
}

uint8_t DosRead(uint16_t handle, FarAddress buffer, uint16_t count, uint16_t& got) {
  got = 0;
  OpenHostFile* host = HostFileOf(handle);
  if (host == nullptr) return kInvalidHandle;
  if (count == 0) return 0;
  // The buffer lies in one segment: a block that runs past offset FFFFh wraps to offset 0.
  uint16_t offset = static_cast<uint16_t>(buffer & 0xFFFFu);
  size_t first = count;
  if (offset + first > 0x10000u) first = 0x10000u - offset;
  long done = ReadInto(host->fd, LinearAddress(buffer, 0), first);
  if (done == static_cast<long>(first) && first < count) {
    long more = ReadInto(host->fd, LinearAddress(buffer & 0xFFFF0000u, 0), count - first);
    done = more < 0 ? -1 : done + more;
  }
  if (done < 0) return DosCodeOf(errno, true);
  got = static_cast<uint16_t>(done);
  return 0;
}

uint8_t DosPosition(uint16_t handle, int32_t& position) {
  OpenHostFile* host = HostFileOf(handle);
  if (host == nullptr) return kInvalidHandle;
  off_t at = lseek(host->fd, 0, SEEK_CUR);
  if (at < 0) return DosCodeOf(errno, true);
  position = ClampedSize(at);
  return 0;
}

// A DOS size is 32-bit: a larger host file reads as the largest size, never as a small one.
uint8_t DosSize(uint16_t handle, int32_t& size) {
  OpenHostFile* host = HostFileOf(handle);
  if (host == nullptr) return kInvalidHandle;
  struct stat info;
  if (fstat(host->fd, &info) != 0) return DosCodeOf(errno, true);
  size = ClampedSize(info.st_size);
  return 0;
}

uint8_t DosDefaultDrive() { return static_cast<uint8_t>(Dos().default_drive - 'A'); }

void DosSelectDrive(uint8_t drive) {
  char letter = static_cast<char>('A' + drive);
  if (drive < 26 && Dos().drive_roots.count(letter) != 0) Dos().default_drive = letter;
}

CountedString DosCurrentPath() {
  DosState& dos = Dos();
  return TextOfHostBytes(Utf8ToCp850(dos.current_directory[dos.default_drive]));
}

uint8_t DosSetDirectory(const CountedString& path) {
  DosState& dos = Dos();
  DosName parsed;
  if (!ParseDosName(dos, DosFunctionBytes(path, path.length), parsed)) return kInvalidDrive;
  if (parsed.components.empty() && !parsed.absolute) return kPathNotFound;
  HostDirectory place = StartingDirectory(dos, parsed);
  if (int error = EnterComponents(parsed, 0, parsed.components.size(), place)) return DosCodeOf(error, false);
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
    found.size = directory ? 0 : ClampedSize(info.st_size);
    found.name = TextOfHostBytes(cp850);
    return true;
  };

  const std::string& last = parsed.components.back();
  if (HasWildcards(last)) {
    for (const std::string& entry : HostEntries(place.Path()))
      if (MatchesPattern(last, entry) && accept(place.Child(entry), entry)) return 0;
    return kNoMoreFiles;
  }
  std::string host_path, host_name;
  if (uint8_t code = FindLastComponent(parsed, place, host_path, host_name)) return code;
  return accept(host_path, host_name) ? 0 : kFileNotFound;
}
