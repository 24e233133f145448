// The numbered compiled-in tables (read-only data) that the engine, the screens and the
// template language look up by number. The data dictionary's own tables:
//   31   transport names: five 4-byte zero-padded slots "FIL", "CVB", "DEC", "IN", "NP"
//   40   flag letters of 2-byte text fields: 6-byte entries {u16 field, stored letter, 0,
//        u16 string id} (little-endian), ended by an entry with field 0
//   41-44 label, item-string, help and prompt ids, u16 each (dictionary_ids.h)
//   45   display-name string id per table 0..23, u16 each
//   114  ANSI -> DOS, 115 DOS -> ANSI: six 128-byte tables each (pages 437, 850, 852, 860,
//        863, 865; 0 = no equivalent)
// The client's tables 23, 46, 47 and 49 are described in command_tables.h.
// Tables of other subsystems are answered once their owners add them here; every other
// number answers null.
#pragma once

namespace ql::core {

const void* GetStaticTable(int n);

}  // namespace ql::core
