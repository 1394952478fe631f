// Large host memory for the virtual PC (an XMS block): mapped on its own, in the host's own
// pages (huge ones where it has them at hand: asking for them makes each fault wait while the
// host assembles one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// `bytes` of fresh zero memory, or null; released with the last owner.
std::shared_ptr<uint8_t> MapLargeMemory(size_t bytes);
