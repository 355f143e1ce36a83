// The compression pass (-o): lets units with equal sub-tries share one
// copy. For each unit in index order, the earlier units with the same
// suffix hash are candidates, lowest index first; the first whose child
// chain spells the same sub-trie wins, and the head of this unit's child
// chain becomes a jump unit leading to the winner's child chain. Every
// earlier candidate whose sub-trie differs counts one hashing conflict.
//
// Units that a merge cuts off from the trie are tracked: a unit that is
// still part of the trie never merges into a cut-off one (which the trie
// file would not contain); such a candidate is passed over.
#pragma once

#include "common/console.h"
#include "common/status.h"
#include "trie/unit_store.h"

namespace triemill {

struct CompressionCounts {
  long reduced = 0;    // merges done
  long conflicts = 0;  // hash matches whose sub-tries differed
};

// Runs the pass over `store`, printing " Processing unit N (P%)" for every
// unit from 1 on. Fails with "SHIT" (exit code 1) when a merging unit has
// no child chain, which a well-formed store cannot reach.
Status compress_trie(UnitStore& store, Console& out, CompressionCounts& counts);

}  // namespace triemill
