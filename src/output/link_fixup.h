// Link fixup ("Updating links"): turns the unit index in every record's
// link into the record number that the serialisation gave that unit.
#pragma once

#include "common/console.h"
#include "common/status.h"
#include "output/record_list.h"
#include "trie/unit_store.h"

namespace triemill {

// Rewrites the links of `records` in order, printing "i of N" for every i
// that is a multiple of 64. Stops with exit code 3 and the fixup error
// message at the first link to a unit that was never written; the records
// before it are fixed, it and those after it are not.
Status fix_links(const UnitStore& store, RecordList& records, Console& out);

}  // namespace triemill
