// The program's texts (counted strings in code page 850) written and read as UTF-8, so that
// expectations stay readable.
#pragma once

#include <string>

#include "platform/counted_string.h"

// UTF-8 text as the program's code page 850 bytes.
std::string Cp850(const std::string& utf8);

// A program text (code page 850) from UTF-8, cut to 255 bytes.
CountedString TextOf(const std::string& utf8);

// The bytes of a program text (code page 850), for comparisons with plain ASCII expectations.
std::string BytesOf(const CountedString& text);
// A program text as UTF-8, for readable expectations.
std::string Utf8(const CountedString& text);
