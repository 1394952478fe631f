#include "temp_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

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

SampleDrive::SampleDrive() {
  dir.Write("NOTES.TXT", "abc");
  dir.Write("VIDE.TXT", "");
  dir.Write("LISEZMOI", "x");
  dir.Write("Textes/Lettre.txt", "Bonjour");
  dir.Write("Textes/SOUS/A.TXT", "a");
  dir.Write("Résumé.txt", "r");
  mkfifo((dir.path() / "TUBE").c_str(), 0600);
}

std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

// Read with the plain calls: a stream throws when a read fails midway, as one of /proc does when
// its process ends meanwhile.
std::string ReadHostFile(const std::filesystem::path& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[1 << 16];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
  close(fd);
  return bytes;
}
