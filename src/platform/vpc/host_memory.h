// Large host memory for the virtual PC (an XMS block, a converted text): mapped on its own,
// and where the host has them and `huge_pages` asks, in huge pages, so that its fresh pages
// fault in a few at a time rather than one 4 KB page at each first write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// `bytes` of fresh zero memory, or null; released with the last owner.
std::shared_ptr<uint8_t> MapLargeMemory(size_t bytes, bool huge_pages);
