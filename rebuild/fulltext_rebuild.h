// The full-text rebuild (modes "A" and "S"): WORDS with ps.kdt, the word lists of pwl.kdt and
// the REQUESTS queue are made again. What the profiles hold is indexed again from them (with
// program id 37, so the words go through the bulk collector); the words of document texts,
// which only the index holds, are kept for the marked (archived) documents from archive
// copies of the old files, and every other document whose text belongs in the index is queued
// for the batch indexer.
//
// RebuildFullText keeps the marked documents' word lists and postings: pwl.kdt and ps.kdt
// become arcpwl.kdt and arcps.kdt, the lists of the marked documents are copied back, every
// WORDS posting is cut down to the marked documents, and the archive copies are deleted.
// RebuildIndexFromArchive ("ALTQL", "NOARC") starts WORDS from nothing (words.dat kept as
// arcwords.dat unless "NOARC"), and RestoreWordLists then posts each marked document's
// archived words again. The archive phase holds the dataset; the profile pass does not.
//
// A record range (the range option, "%ld-%ld" of profiles.dat record numbers) re-indexes only
// those profiles and touches no archive copy.
#pragma once

#include <string>

namespace ql::rebuild {

struct RecordRange {
  long first = 0;  // 0: the whole table
  long last = 0;   // 0: to the end
};

// "first-last"; a text without a first number ("-200") starts at record 1; unreadable: 0-0.
RecordRange ReadRecordRange(const std::string& text);

// 0, or -1 (a failure was shown, or the user kept the dataset or an archive copy).
int RebuildFullText();
int RebuildIndexFromArchive(bool noArchive);
// Only after RebuildIndexFromArchive archived the words in this run (never from archive
// copies an earlier run left): 0 or -1.
int RestoreWordLists();
// Waits while another program holds the dataset; 0.
int WaitForServerIdle();

}  // namespace ql::rebuild
