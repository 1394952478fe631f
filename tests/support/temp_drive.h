// Temporary directories on the host that serve as a run's drives.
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
