// The text piped or redirected into standard input, read whole before the program starts and
// handed to the virtual PC as a plain file of its own.
#pragma once

#include <cstddef>
#include <string>

// Reads `input_fd` to its end into an anonymous file, and gives that file's host path (it
// stays open for the life of the process). The read stops one byte past the longest text the
// program could accept: a text that long is refused by the program's own rule. When the read
// takes more than half a second, one line on `notice_fd` says that it is going on. False with a
// one-line `error` when the input cannot be read or held.
bool ReadStandardInput(int input_fd, int notice_fd, bool utf8_texts, std::string& host_path, std::string& error);

// Writes every byte to `fd`, again after an interruption, allocating nothing; false when the
// output takes no more.
bool WriteWhole(int fd, const char* bytes, size_t count);
