// The services the table operations and the batch indexer reach above the core: profile
// indexing and the indexing queue (full-text library) and document events (document
// storage). Each library fills its entry when it starts; until then each answers as a dataset
// with nothing configured would: nothing to index, nothing queued, no document file to touch
// (0), no document file to fetch (-1).
#pragma once

#include <cstdint>
#include <string_view>

namespace ql::core {

struct TableOpsServices {
  // op 1 add (after only), 2 change (both), 3 delete (before only); records in display form.
  int (*indexProfile)(int op, const std::uint8_t* before, const std::uint8_t* after) = nullptr;
  // op 3: the profile's text no longer waits for indexing.
  int (*queueIndexRequest)(int op, const std::uint8_t* profile) = nullptr;
  // Document event 6 (delete the document file) or 7 (file information) for a document and
  // version; 0 success, else the event's failure.
  int (*runDocumentEvent)(int event, std::uint32_t document, int version) = nullptr;
  // Document event 21: a copy of the document's file is written to the DOS path `copy`; 0
  // success, else the event's failure (-1 shown, -2 silent).
  int (*fetchDocumentCopy)(std::uint32_t document, std::string_view copy) = nullptr;
};

TableOpsServices& CurrentTableOpsServices();

int IndexProfile(int op, const std::uint8_t* before, const std::uint8_t* after);
int QueueIndexRequest(int op, const std::uint8_t* profile);
int RunDocumentEvent(int event, std::uint32_t document, int version);
int FetchDocumentCopy(std::uint32_t document, std::string_view copy);

}  // namespace ql::core
