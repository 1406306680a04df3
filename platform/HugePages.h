#pragma once

#include <cstddef>

// Asks the kernel to back a large, not yet touched allocation with huge pages
// where it offers them on request: the first touch of every fresh 4 KiB page
// costs a fault, which on virtual machines is tens of microseconds, so a buffer
// of hundreds of megabytes spends most of its first use in faults. Only the
// whole huge pages inside the range are advised; small ranges are left alone.
// Nothing happens where the system has no such advice.
void adviseHugePages(void* data, std::size_t bytes);
