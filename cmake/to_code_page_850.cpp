// Copies a UTF-8 source file as code page 850, creating the target's directories: the bytes the
// ordinary build's -fexec-charset=IBM850 would give the program's string literals.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "code_page_850.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: to_code_page_850 SOURCE TARGET\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::filesystem::path target(argv[2]);
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << Utf8ToCp850(text);
  return out ? 0 : 1;
}
