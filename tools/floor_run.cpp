// floor_run FILE KB: the least a viewer of FILE must do before its first page, as the
// benchmark's floor: read the file whole and write a fresh block of KB kilobytes (the size of
// Feuilloir's screen image), then show the text's first line and wait for a key.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor_run FILE KB\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  static char buffer[1 << 16];
  char first[80] = {};
  size_t first_length = 0;
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    if (first_length == 0) {
      first_length = static_cast<size_t>(got) < sizeof first ? static_cast<size_t>(got) : sizeof first;
      std::memcpy(first, buffer, first_length);
    }
  }
  close(fd);
  const size_t bytes = std::strtoull(argv[2], nullptr, 10) * 1024;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return 1;
  std::memset(block, ' ', bytes);
  const char* line_end = static_cast<const char*>(std::memchr(first, '\r', first_length));
  std::printf("\x1b[H\x1b[2J%.*s", static_cast<int>(line_end ? line_end - first : first_length), first);
  std::fflush(stdout);
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0) {
  }
  return static_cast<volatile char*>(block)[bytes / 2] == ' ' ? 0 : 1;
}
