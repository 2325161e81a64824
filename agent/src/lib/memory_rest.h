#pragma once

// What the agent's heap keeps after a burst of work. A receipt's raster is
// one large buffer (tens of MB for a long one); glibc raised its mmap
// threshold after freeing the first and then kept every later one in an
// arena, one arena per thread that had printed or previewed.

namespace qiro::agent {

// Before the first thread starts: large buffers always go back to the
// system when freed, so an arena per thread keeps only small blocks.
void limitHeapKeeping();
// Hands the free pages of every arena back (at rest; takes a few ms).
void giveBackFreeMemory();

} // namespace qiro::agent
