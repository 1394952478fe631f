// Temporary directories on the host that serve as a run's drives, and what their files hold.
#pragma once

#include <filesystem>
#include <string>

#include "machine.h"

// A temporary directory on the host, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (creating its directories) and returns its host path.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;
  std::filesystem::path MakeDirectory(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// Settings of a machine whose drive C: is `root`, current directory the root, with a mouse
// driver absent and the default XMS driver.
MachineSettings SettingsWithDriveC(const std::filesystem::path& root);

// A drive C: holding one entry of every kind the DOS layer and the file checks tell apart:
// NOTES.TXT ("abc"), the empty VIDE.TXT, LISEZMOI ("x") without an extension, the directory
// Textes (host names in other case than the DOS names) with Lettre.txt ("Bonjour") and the
// directory SOUS holding A.TXT, the accented Résumé.txt, and the FIFO TUBE.
class SampleDrive {
 public:
  SampleDrive();
  MachineSettings Settings() const { return SettingsWithDriveC(dir.path()); }
  TempDir dir;
};

// `count` lines of `line`, each ended by CR LF.
std::string Lines(int count, const std::string& line = "ligne");

// A host file's bytes; empty when it cannot be opened, and what was read when a read fails (a
// file of /proc whose process has ended).
std::string ReadHostFile(const std::filesystem::path& path);
