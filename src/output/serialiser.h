// Serialisation ("Sorting trie"): writes every unit reachable from unit 0
// as one record, in an order in which each node's child chain starts at the
// very next record, and gives each written unit its record number in
// new_index. Links are left as unit indices for the link fixup. Jump units
// are written as records of their own and not followed; units that nothing
// reachable links to keep new_index -1.
#pragma once

#include "common/console.h"
#include "common/status.h"
#include "output/record_list.h"
#include "trie/unit_store.h"

namespace triemill {

// Appends the records for the trie hanging from unit 0 to `records` (whose
// size is the count of records written so far; an empty list is prepared
// for the store), printing "N of M sorted" whenever that count is a
// multiple of kRecordsPerProgressLine at a step.
// Requires a non-empty store. Uses an explicit stack, so the depth of the
// trie does not matter. Record links hold whole unit indices.
// Fails with exit code 2 ("dictionary is too large") when a unit is to be
// made into a record while kMaxRecords records are written already (the
// trie file cannot link to more), and on a link outside the store.
Status serialise_trie(UnitStore& store, RecordList& records, Console& out);

}  // namespace triemill
