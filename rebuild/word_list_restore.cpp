// RestoreWordLists: after RebuildIndexFromArchive, each marked document's archived word list
// (record numbers of arcwords.dat) is posted again word by word, and the list those posts
// make becomes the document's new word list.
#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "core/client_requests.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/program_id.h"
#include "core/record_fields.h"
#include "core/string_files.h"
#include "fulltext/document_set.h"
#include "fulltext/indexing_log.h"
#include "fulltext/posting_files.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/word_list_tracking.h"
#include "rebuild/archive_files.h"
#include "rebuild/dialogs.h"
#include "rebuild/fulltext_rebuild.h"
#include "rebuild/profile_records.h"
#include "rebuild/rebuild_state.h"
#include "platform/winsys/window.h"

namespace ql::rebuild {
namespace {

constexpr int kBoxWithCaption = 2;
constexpr int kLogAppend = 2;
constexpr int kProfileNotWritten = 549;
constexpr std::size_t kLargestList = 16000;
constexpr std::uint32_t kPassEvery = 50;

void Log(const std::string& text) {
  core::WriteDataFile(State().fullTextLog, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                      kLogAppend);
}

// RepostWordList: posts the document into every archived word of the list. The new word list
// comes back in `list`. -1, posting nothing, for a list of more than 16,000 words.
int RepostWordList(ArchiveFile& words, fulltext::SetBytes archived, std::uint32_t document,
                   fulltext::RunningWordList& list) {
  std::vector<std::uint32_t> numbers(kLargestList);
  const long count = fulltext::ExpandSetToList(archived, numbers);
  if (count < 0) return -1;
  // Under program 17 the posts go out one by one, are tracked in the running list and their
  // failures go to the log.
  core::ScopedProgramId program(core::kProgramBatchIndexer);
  fulltext::IndexingLogScope log(State().fullTextLog);
  log.SetDocument(document);
  fulltext::TrackedWordList tracking(list);
  fulltext::SessionIndexingServices services;
  fulltext::RequestWordPoster poster(services, document);
  // Ascending, as the words were indexed.
  for (long i = count - 1; i >= 0; --i) {
    fulltext::WordRecord word;
    if (words.ReadWord(numbers[static_cast<std::size_t>(i)], word) != 0) continue;
    poster.PostWord(word.Word(), 0, false);
  }
  return 0;
}

}  // namespace

int RestoreWordLists() {
  // Archive copies an earlier run left may name WORDS records that no longer mean the same.
  if (!State().wordListsArchived) return 0;
  core::SetCustomFieldTypes();
  winsys::SetWindowText(CreateProgressDialog(), core::StringText(4043));
  ArchiveFile lists, words;
  if (!lists.Open("arcpwl.kdt") || !words.Open("arcwords.dat") || fulltext::OpenPostingFile() < 0) return -1;
  ShowProgressText(302, core::StringText(4017));
  ShowProgressText(305, core::StringText(4022));
  FileOrderWalk walk(core::kProfiles, 0);
  Record profile;
  std::uint32_t counted = 0;
  while (walk.Next(profile) == 0) {
    const std::uint32_t document = core::GetFieldNumber(profile, kFieldDocument);
    if (!IsValidDocument(document)) continue;
    if (++counted % kPassEvery == 0) ShowCount(306, counted);
    const auto length = static_cast<std::uint16_t>(core::GetFieldNumber(profile, kFieldListLength));
    if (!IsMarked(profile) || length == 0) continue;
    const std::vector<std::uint8_t> archived = lists.ReadBlock(
        core::GetFieldNumber(profile, kFieldListPosition), length, walk.current(), ArchiveBlockKind::kWordList);
    std::uint32_t position = 0;
    std::uint16_t newLength = 0;
    if (!archived.empty() && !fulltext::IsEmptySet(archived)) {
      fulltext::RunningWordList list;
      if (RepostWordList(words, archived, document, list) != 0) {
        // Too long to repost: the profile keeps the list it names in the archive copy.
        char text[160];
        std::snprintf(text, sizeof text, "%s: %lu\r\n\r\n", core::StringText(4068).c_str(),
                      static_cast<unsigned long>(document));
        Log(text);
        continue;
      }
      const fulltext::SetBytes set = list.set();
      if (!fulltext::IsEmptySet(set) && core::AppendWordListBlockWhole(set, position) == 0)
        newLength = static_cast<std::uint16_t>(set.size());
    }
    if (RewriteProfile(walk.current(), profile, [&](Record& r) {
          core::PutFieldNumber(r, kFieldListPosition, newLength != 0 ? position : 0);
          core::PutFieldNumber(r, kFieldListLength, newLength);
        }) != 0) {
      const std::string text = core::StringText(kProfileNotWritten);
      core::SetLastErrorText(text);
      core::hooks::ShowErrorBox(text.c_str(), kBoxWithCaption);
      return -1;
    }
  }
  ShowCount(306, counted);
  fulltext::ClosePostingFile();
  return 0;
}

}  // namespace ql::rebuild
