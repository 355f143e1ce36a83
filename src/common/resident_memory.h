// Telling the system which pages of a block of memory are in use: made
// resident ahead in one call where a pass is about to write them all, and
// given back where a pass is done with them before the block is freed.
// Both are hints: a refusal changes nothing but the cost.
#pragma once

namespace triemill {

// Makes the pages that hold the bytes [begin, end) resident and writable,
// as writing them would, in one call; false when the system does not (an
// older kernel, or no memory to spare now: the pages are then faulted in
// one by one as they are written, which is what would happen anyway).
// The page holding `begin` is counted in: it is resident already, as the
// bytes before `begin` are in use, or it gets written next. Only the whole
// pages up to `end` are: the rest of the last one may belong to no one.
bool populate(const void* begin, const void* end);

// Gives the whole pages within [begin, end) back to the system; they read
// as zeros when touched again. The partial pages at either end are kept,
// so a block's neighbours (the allocator's own bytes among them) are never
// touched. A refusal only leaves the pages resident.
void release(const void* begin, const void* end);

}  // namespace triemill
