// Path checks: the directory part of a file name, and the walk that names its first missing
// directory. The walk moves through the directories with ChangeDirectory and comes back to the
// saved current directories of the drive it walked and of the default drive, so that the name
// is then found from where it was given, a drive-relative one (D:SOUS\X.TXT) too. Only the
// return to the default drive's directory is checked: the walked drive's return is a courtesy,
// and a drive whose root cannot be entered (an empty floppy drive) is a result, not a stop.
#include "files/path_checks.h"

#include "platform/platform.h"

namespace {

constexpr uint8_t kSearchDirectories = 0x10;

// What the walk keeps while it runs.
struct PathWalk {
  CountedString remaining;
  CountedString component;
  CountedString walked;
  CountedString saved_directory;
  CountedString walked_drive_directory;  // the current directory of a drive the path names
  bool entered;                          // the walk changed the current directory of that drive
  SearchRecord search;
};
PathWalk walk MODULE_STATE;

// Back to the walked drive's directory when the walk moved it (unchecked), then to the saved
// one, which also makes its drive the default drive again (checked).
CountedString ReturnFromWalk(const CountedString& result) {
  if (walk.entered && walk.walked_drive_directory.length != 0) {
    ChangeDirectory(walk.walked_drive_directory);
    TakeIoResult();
  }
  ChangeDirectory(walk.saved_directory);
  CheckIo();
  return result;
}

// Takes the text before the next backslash (or all of it) out of the remaining path.
void TakeComponent() {
  uint8_t end = 0;
  while (end < walk.remaining.length && walk.remaining.text[end] != '\\') ++end;
  walk.component = TextOfBytes(walk.remaining.text, end);
  uint8_t skip = end < walk.remaining.length ? end + 1 : end;
  walk.remaining = TextOfBytes(walk.remaining.text + skip, walk.remaining.length - skip);
}

// The root that names a missing drive: its letter, colon and backslash (a lone backslash
// without a drive).
CountedString RootOf(const CountedString& path, bool has_drive) {
  CountedString root = TextOfBytes(path.text, has_drive ? 2 : 0);
  AppendChar(root, '\\');
  return root;
}

}  // namespace

CountedString DirectoryPart(const CountedString& name) {
  uint8_t last = 0;  // position of the last backslash, from 1
  for (uint8_t i = 0; i < name.length; ++i)
    if (name.text[i] == '\\') last = i + 1;
  return last <= 1 ? CountedString{} : TextOfBytes(name.text, last - 1);
}

// A drive-qualified path (C:\TEXTES) is walked from its drive's root; a bare drive (C:) only
// needs its drive to exist, and a missing one is named by its root (Q:\); a path from the root
// of the default drive (\TEXTES) starts there; a relative one (TEXTES, or C:TEXTES on a drive)
// starts in the current directory and its result names the walked part (TEXTES\SOUS\).
CountedString FirstMissingDirectory(const CountedString& path) {
  if (path.length == 0) return CountedString{};
  bool has_drive = path.length >= 2 && path.text[1] == ':';
  uint8_t start_length = has_drive ? 2 : 0;
  if (start_length < path.length && path.text[start_length] == '\\') ++start_length;

  walk.saved_directory = CurrentDirectory();
  walk.walked_drive_directory = CountedString{};
  walk.entered = false;
  walk.walked = TextOfBytes(path.text, start_length);
  walk.remaining = TextOfBytes(path.text + start_length, path.length - start_length);
  if (has_drive) {
    // The drive first, so that its own current directory is known before the walk moves it.
    ChangeDirectory(TextOfBytes(path.text, 2));
    if (TakeIoResult() != 0) return ReturnFromWalk(RootOf(path, has_drive));
    walk.walked_drive_directory = CurrentDirectory();
  }
  if (start_length > (has_drive ? 2 : 0)) {
    ChangeDirectory(walk.walked);
    if (TakeIoResult() != 0) return ReturnFromWalk(RootOf(path, has_drive));
    walk.entered = true;
  }
  for (;;) {
    if (walk.remaining.length == 0) return ReturnFromWalk(CountedString{});
    TakeComponent();
    AppendText(walk.walked, walk.component);
    AppendChar(walk.walked, '\\');
    if (FindFirstEntry(walk.component, kSearchDirectories, walk.search) != 0) return ReturnFromWalk(walk.walked);
    ChangeDirectory(walk.component);
    if (TakeIoResult() != 0) return ReturnFromWalk(walk.walked);
    walk.entered = true;
  }
}
