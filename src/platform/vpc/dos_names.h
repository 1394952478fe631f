// DOS names over the host file system: a name in code page 850 split into its drive and
// components, and each component matched to a host entry as DOS matches names, ignoring the
// case of letters. Host errors come back as errno values; the DOS layer turns them into codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine.h"
#include "platform/counted_string.h"

struct DosName {
  char drive = 'C';
  bool absolute = false;                // starts at the drive's root, not its current directory
  std::vector<std::string> components;  // code page 850, empty components dropped
  bool ends_with_separator = false;     // "C:\TEXTES\": no file name after the last separator
};

// A directory of a drive on the host: the drive's root and the host names below it.
struct HostDirectory {
  std::string root;
  std::vector<std::string> parts;  // host spelling (UTF-8)
  std::string Path() const;
  std::string Child(const std::string& host_name) const;
};

// The bytes a DOS function sees of a name: the whole text, ending at a 00h byte.
std::string_view DosFunctionBytes(const CountedString& name);

// Splits a name; both backslash and slash separate. False when its drive letter names no drive.
bool ParseDosName(const DosState& dos, std::string_view bytes, DosName& name);

// The directory a name starts from: the root of its drive, or the drive's current directory.
HostDirectory StartingDirectory(const DosState& dos, const DosName& name);
// The host directory of a drive's path as the current directories are kept: the host names
// below the drive's root joined by backslashes.
HostDirectory DirectoryOnDrive(const DosState& dos, char drive, const std::string& path);

// Enters the components [first, end) of a name from `place`: "." stays, ".." goes up (not above
// the root: ENOENT), any other must name a directory. 0, or the errno of the first failure
// (ENOENT when missing, ENOTDIR when it names something else).
int EnterComponents(const DosState& dos, const DosName& name, size_t first, size_t end, HostDirectory& place);

// The host entry of `directory` that a component names: for a code page 850 form the virtual
// PC handed out, one of its host spellings only; otherwise the name as written, then a name that
// differs only in the case of letters; a trailing dot ("NOTES.") stands for no extension. 0 with
// `host_name` set, ENOENT, or the errno of reading the directory.
int FindHostEntry(const DosState& dos, const std::string& directory, const std::string& component,
                  std::string& host_name);

// A host spelling handed out under the code page 850 form `component` that `directory` holds.
bool FindHandedOutSpelling(const DosState& dos, const std::string& directory, const std::string& component,
                           std::string& host_name);

// The program's form of a host path that the virtual PC hands it (an argument, a current
// directory): code page 850, each `separator` of the host path a backslash. Components whose
// code page 850 form is not their host spelling are remembered in `dos`, so that the text
// leads back to the host names it came from.
std::string HandOutHostPath(DosState& dos, std::string_view host_path, char separator);

// True when the component holds the wildcards * or ?.
bool HasWildcards(const std::string& component);
// A host name against a pattern of * (any run of characters) and ? (one character), ignoring the
// case of letters.
bool MatchesPattern(const std::string& pattern, const std::string& host_name);
// The entries of a host directory without "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> HostEntries(const std::string& directory);
