/*
 * Keeps one process-wide list of launch entries and moves each through its states. An entry starts
 * running, MarkTaskEnded gives it an ended state and an end time, and ProcessEndedLaunches later
 * takes it out and finishes it. Marking and finishing are separate because finishing may have to
 * wait for the profile screen with no command in progress. Questions about what is still open look
 * at the state, so an entry that is marked but not yet finished no longer counts as launched.
 */
#include "winclient/launched_documents.h"

#include <algorithm>
#include <list>

#include "core/hooks.h"
#include "platform/clock/clock.h"
#include "platform/winsys/winsys.h"
#include "winclient/client_state.h"
#include "winclient/document_launch.h"
#include "winclient/document_queue.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

namespace cd = storage::current_document;

constexpr int kProfileScreenState = 16;
constexpr int kCheckInMessage = 1526;
constexpr int kProcessLaunchesCommand = 160;

std::list<LaunchedDocument>& Entries() {
  static std::list<LaunchedDocument> entries;
  return entries;
}

// Bit i stands for document slot i of the launch; a slot counts when either the used bits or the
// read-only bits have it. With used 0b001 and read-only 0b100, slots 0 and 2 are selected.
std::uint16_t SelectedBits(const storage::CurrentDocument& info) {
  return static_cast<std::uint16_t>(info.Word(cd::kFileUsedBits) | info.Word(cd::kReadOnlyBits));
}

bool HasCheckInList(const storage::CurrentDocument& info) {
  return !info.Text(cd::kSideFileName, cd::kSideFileNameLength).empty();
}

bool HasDocuments(const storage::CurrentDocument& info) {
  for (int i = 0; i < storage::kLaunchProfiles; ++i)
    if (info.DocumentNumber(i) != 0) return true;
  return false;
}

}  // namespace

// With ended set, the entry is stored in an ended state, so the next ProcessEndedLaunches takes it
// without any MarkTaskEnded call.
void RegisterLaunchedDocument(const storage::CurrentDocument& info, const TaskRecord& task, bool ended) {
  LaunchedDocument entry;
  entry.info = info;
  entry.task = task;
  entry.state = ended ? kTaskEndedWithDocument : kLaunchRunning;
  Entries().push_front(entry);
}

void TakeEndTime(storage::CurrentDocument& info) {
  // Zero means no end time yet. An end time already present is kept, so marking an entry a second
  // time does not lengthen the work.
  if (info.Long(cd::kEndTime) != 0) return;
  auto end = static_cast<std::uint32_t>(clock::WallSeconds());
  if (end < info.Long(cd::kStartTime)) {
    SetMidnightFlag();
    end = static_cast<std::uint32_t>(clock::WallSeconds());
  }
  info.SetLong(cd::kEndTime, end);
}

// No document is passed on, so the marked entries get kTaskEndedAlone. When the screen or a
// running command does not allow booking, they stay in the list marked, for a later
// ProcessEndedLaunches.
int TaskEnded(task::TaskHandle task, const BookingData& booking) {
  if (ClientMode() == 0 && task::IsTaskAlive(task)) return 0;
  const int marked = MarkTaskEnded(task, {}, 0, -1, booking);
  if (marked > 0 && ProgramState() == kProfileScreenState && CurrentCommand() == 0) {
    // Runs before the message is posted, so that the documents it queues are already there when
    // the main screen handles the message.
    ProcessEndedLaunches();
    if (Layer().mainScreen != nullptr)
      winsys::PostMessage(Layer().mainScreen->window, kCheckInMessage, 0, 0);
  }
  return marked;
}

int MarkTaskEnded(task::TaskHandle task, std::string_view key, std::uint32_t document, int version,
                  const BookingData& booking) {
  int marked = 0;
  std::vector<std::pair<std::string, task::TaskHandle>> lists;
  for (LaunchedDocument& entry : Entries()) {
    // An entry with a launch mode whose booking state is already non-zero matches whatever task is
    // reported; other entries need the same task handle.
    const bool ofTask = entry.task.task == task ||
                        (entry.info.Word(cd::kLaunchMode) != 0 && entry.task.ended != 0);
    if (!ofTask) continue;
    int index = -1;
    if (document != 0) {
      if (!key.empty() && entry.info.Text(cd::kApplicationCode, cd::kCodeLength) != key) continue;
      const std::uint16_t selected = SelectedBits(entry.info);
      // Finds the first selected slot that holds the reported document. An entry without it is
      // passed over unchanged, and the walk goes on.
      for (int i = 0; i < storage::kLaunchProfiles && index < 0; ++i)
        if ((selected >> i & 1) && entry.info.DocumentNumber(i) == document) index = i;
      if (index < 0) continue;
    }
    // No document gives state 1. A version below 0 is not compared. If version 3 is reported for a
    // slot launched with version 2, the state becomes kOtherVersionReported.
    entry.state = index < 0 ? kTaskEndedAlone
                  : (version >= 0 && entry.info.Version(index) != version) ? kOtherVersionReported
                                                                          : kTaskEndedWithDocument;
    entry.task.booking = booking;
    TakeEndTime(entry.info);
    ++marked;
    // Check-in lists are only collected here. Processed inside the loop, they would be tested
    // while later entries of the same task still count as running.
    if (HasCheckInList(entry.info))
      lists.emplace_back(entry.info.Text(cd::kSideFileName, cd::kSideFileNameLength), entry.task.task);
    if (document != 0) break;
  }
  for (const auto& [name, listTask] : lists) {
    // IsDocumentLaunched may write through its pointer, so it gets a copy. A list is processed
    // only once no document of its task is running; when a single document was reported, other
    // entries of the task may still be.
    task::TaskHandle t = listTask;
    if (IsDocumentLaunched(&t, 0, -1) == 0) ProcessCheckInList(name, listTask);
  }
  return marked;
}

std::optional<LaunchedDocument> TakeEndedLaunch() {
  auto& entries = Entries();
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [](const LaunchedDocument& e) { return e.state != kLaunchRunning; });
  if (it == entries.end()) return std::nullopt;
  // Copied before the erase, which destroys the element.
  LaunchedDocument taken = *it;
  entries.erase(it);
  return taken;
}

void ProcessEndedLaunches() {
  // Entries registered again are put back after the walk, so that the walk ends.
  std::vector<LaunchedDocument> again;
  // Each turn searches the list afresh instead of holding an iterator, so entries added, removed
  // or marked by the calls below cannot upset the walk.
  while (auto entry = TakeEndedLaunch()) {
    if (entry->info.Word(cd::kLaunchMode) != 0) {
      QueueDocument(entry->info.DocumentNumber(0), "", kProcessLaunchesCommand, entry->task.task);
      // A launch with a mode is not finished here: its first document is queued and the entry goes
      // back, still ended, but with its check-in list name cleared.
      storage::CurrentDocument kept = entry->info;
      kept.SetText(cd::kSideFileName, cd::kSideFileNameLength, "");
      again.push_back({kept, entry->task, kTaskEndedWithDocument});
      continue;
    }
    // The copy is taken before the flags and booking state below are changed, so the entry put
    // back does not carry them. This entry itself still goes on to be finished.
    if (ClientMode() != 0 && HasCheckInList(entry->info) && entry->state == kTaskEndedWithDocument)
      again.push_back(*entry);
    // Without documents, check bits or a check-in list there is nothing to finish, and the entry
    // is dropped.
    if (!HasDocuments(entry->info) && entry->info.Word(cd::kCheckBits) == 0 && !HasCheckInList(entry->info))
      continue;
    entry->info.SetWord(cd::kRefreshFlags,
                        static_cast<std::uint16_t>(entry->info.Word(cd::kRefreshFlags) | cd::kLaunchEnded));
    core::hooks::CheckInDocumentFile("", 0);
    entry->task.ended = entry->state == kOtherVersionReported ? kOtherVersionReported : 0;
    FinishLaunch(&entry->info, &entry->task);
  }
  for (const LaunchedDocument& entry : again) Entries().push_back(entry);
}

// Counts slots, not entries. Once a search with *task 0 finds a match, *task is set and the rest
// of the walk is limited to that task: with document 7 open in tasks 10 and 12, in that order, the
// answer is 1 and *task is 10.
int IsDocumentLaunched(task::TaskHandle* task, std::uint32_t document, int version) {
  int count = 0;
  for (const LaunchedDocument& entry : Entries()) {
    if (entry.state != kLaunchRunning) continue;
    if (*task != 0 && entry.task.task != *task) continue;
    const std::uint16_t selected = SelectedBits(entry.info);
    for (int i = 0; i < storage::kLaunchProfiles; ++i) {
      if (!(selected >> i & 1) || entry.info.DocumentNumber(i) == 0) continue;
      if (document != 0 && entry.info.DocumentNumber(i) != document) continue;
      if (version >= 0 && entry.info.Version(i) != version) continue;
      if (*task == 0) *task = entry.task.task;
      ++count;
    }
  }
  return count;
}

// Looks at no state, so ended entries still in the list are included. The result holds copies.
std::vector<storage::CurrentDocument> ListLaunchedDocuments(task::TaskHandle task, int kind) {
  std::vector<storage::CurrentDocument> out;
  for (const LaunchedDocument& entry : Entries()) {
    if (entry.task.task != task) continue;
    if (kind == 1 && !HasCheckInList(entry.info)) continue;
    if (kind == 2 && entry.info.Word(cd::kLaunchMode) == 0) continue;
    out.push_back(entry.info);
  }
  return out;
}

int LaunchedEntryCount() { return static_cast<int>(Entries().size()); }

std::vector<task::TaskHandle> RunningLaunchTasks() {
  std::vector<task::TaskHandle> tasks;
  for (const LaunchedDocument& entry : Entries())
    if (entry.state == kLaunchRunning && entry.task.task != 0 &&
        std::find(tasks.begin(), tasks.end(), entry.task.task) == tasks.end())
      tasks.push_back(entry.task.task);
  return tasks;
}

// Drops the entries without booking them or processing their check-in lists.
void ResetLaunchedDocuments() { Entries().clear(); }

}  // namespace ql::winclient
