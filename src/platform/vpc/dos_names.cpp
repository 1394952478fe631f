// DOS names over the host file system.
#include "dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "code_page_850.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The characters of a name with the case of letters folded as DOS folds them: the ASCII letters
// and the accented Latin letters that code page 850 holds. A byte that is not UTF-8 stays itself,
// set apart from every character.
std::u32string FoldedCharacters(std::string_view utf8) {
  std::u32string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t start = i;
    char32_t c = 0;
    if (!DecodeUtf8(utf8, i, c)) {
      out += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(utf8[start]));
      i = start + 1;
      continue;
    }
    if (c >= 'a' && c <= 'z') c -= 0x20;
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 0x20;
    else if (c == 0xFF) c = 0x178;
    out += c;
  }
  return out;
}

// * and ? matching that backtracks only to the last star, so any pattern takes linear passes.
bool MatchPattern(const std::u32string& pattern, const std::u32string& name) {
  size_t p = 0, n = 0;
  size_t star = std::u32string::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

// One spelling of a component: the exact host name first, then a case-insensitive match.
int FindSpelling(const std::string& directory, const std::string& utf8, std::string& host_name) {
  struct stat info;
  if (stat((directory + "/" + utf8).c_str(), &info) == 0) {
    host_name = utf8;
    return 0;
  }
  if (errno != ENOENT) return errno;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return errno;
  const std::u32string wanted = FoldedCharacters(utf8);
  std::vector<std::string> matches;
  while (dirent* entry = readdir(dir))
    if (FoldedCharacters(entry->d_name) == wanted) matches.push_back(entry->d_name);
  closedir(dir);
  if (matches.empty()) return ENOENT;
  host_name = *std::min_element(matches.begin(), matches.end());
  return 0;
}

}  // namespace

std::string HostDirectory::Path() const {
  std::string path = root;
  for (const std::string& part : parts) {
    if (path.empty() || path.back() != '/') path += '/';
    path += part;
  }
  return path.empty() ? "/" : path;
}

std::string HostDirectory::Child(const std::string& host_name) const {
  std::string path = Path();
  if (path.back() != '/') path += '/';
  return path + host_name;
}

std::string_view DosFunctionBytes(const CountedString& name) {
  std::string_view bytes(reinterpret_cast<const char*>(name.text), name.length);
  return bytes.substr(0, bytes.find('\0'));
}

bool ParseDosName(const DosState& dos, std::string_view bytes, DosName& name) {
  name = DosName{};
  name.drive = dos.default_drive;
  if (bytes.size() >= 2 && bytes[1] == ':') {
    char letter = bytes[0];
    name.drive = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 0x20) : letter;
    bytes.remove_prefix(2);
  }
  if (dos.drive_roots.count(name.drive) == 0) return false;
  name.absolute = !bytes.empty() && IsSeparator(bytes.front());
  name.ends_with_separator = !bytes.empty() && IsSeparator(bytes.back());
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && !IsSeparator(bytes[i])) continue;
    if (i > start) name.components.emplace_back(bytes.substr(start, i - start));
    start = i + 1;
  }
  return true;
}

HostDirectory StartingDirectory(const DosState& dos, const DosName& name) {
  auto current = dos.current_directory.find(name.drive);
  if (name.absolute || current == dos.current_directory.end()) return DirectoryOnDrive(dos, name.drive, "");
  return DirectoryOnDrive(dos, name.drive, current->second);
}

HostDirectory DirectoryOnDrive(const DosState& dos, char drive, const std::string& path) {
  HostDirectory place;
  place.root = dos.drive_roots.at(drive);
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\') continue;
    if (i > start) place.parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return place;
}

int EnterComponents(const DosState& dos, const DosName& name, size_t first, size_t end, HostDirectory& place) {
  for (size_t i = first; i < end; ++i) {
    const std::string& component = name.components[i];
    if (component == ".") continue;
    if (component == "..") {
      if (place.parts.empty()) return ENOENT;
      place.parts.pop_back();
      continue;
    }
    std::string host_name;
    if (int error = FindHostEntry(dos, place.Path(), component, host_name)) return error;
    struct stat info;
    if (stat(place.Child(host_name).c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    place.parts.push_back(host_name);
  }
  return 0;
}

int FindHostEntry(const DosState& dos, const std::string& directory, const std::string& component,
                  std::string& host_name) {
  // DOS reads "NOTES." as the name NOTES with an empty extension.
  size_t end = component.find_last_not_of('.');
  const bool trailing_dots = end != std::string::npos && end + 1 < component.size();
  const std::string bare = trailing_dots ? component.substr(0, end + 1) : component;
  // A form the virtual PC handed out stands for its host spellings only: a host name that
  // happens to be spelt that way (with a question mark) is another file.
  for (const std::string& form : {component, bare}) {
    if (dos.host_spellings.count(form) == 0) continue;
    return FindHandedOutSpelling(dos, directory, form, host_name) ? 0 : ENOENT;
  }
  int error = FindSpelling(directory, Cp850ToUtf8(component), host_name);
  if (error != ENOENT || !trailing_dots) return error;
  return FindSpelling(directory, Cp850ToUtf8(bare), host_name);
}

bool FindHandedOutSpelling(const DosState& dos, const std::string& directory, const std::string& component,
                           std::string& host_name) {
  auto known = dos.host_spellings.equal_range(component);
  for (auto it = known.first; it != known.second; ++it) {
    struct stat info;
    if (lstat((directory + "/" + it->second).c_str(), &info) == 0) {
      host_name = it->second;
      return true;
    }
  }
  return false;
}

std::string HandOutHostPath(DosState& dos, std::string_view host_path, char separator) {
  std::string text;
  size_t start = 0;
  for (size_t i = 0; i <= host_path.size(); ++i) {
    if (i < host_path.size() && host_path[i] != separator) continue;
    std::string host_component(host_path.substr(start, i - start));
    std::string cp850 = Utf8ToCp850(host_component);
    if (Cp850ToUtf8(cp850) != host_component) {
      auto known = dos.host_spellings.equal_range(cp850);
      if (std::none_of(known.first, known.second, [&](const auto& entry) { return entry.second == host_component; }))
        dos.host_spellings.emplace(cp850, host_component);
    }
    text += cp850;
    if (i < host_path.size()) text += '\\';
    start = i + 1;
  }
  return text;
}

bool HasWildcards(const std::string& component) {
  return component.find_first_of("*?") != std::string::npos;
}

bool MatchesPattern(const std::string& pattern, const std::string& host_name) {
  return MatchPattern(FoldedCharacters(Cp850ToUtf8(pattern)), FoldedCharacters(host_name));
}

std::vector<std::string> HostEntries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}
