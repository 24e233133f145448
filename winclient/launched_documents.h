// The launched-document list: one entry per application the client started on documents,
// from the launch until its task has ended and the work has been booked. New entries go in
// front. The frame's message 1827 (a task may have ended) marks the task's entries ended;
// ProcessEndedLaunches then books them (activity_bookkeeping.h) and processes their
// check-in lists (document_queue.h).
//
// Entry states: 0 running; 1 the task ended (no document reported); 2 the task ended with
// one of its documents reported, or registered as already ended; 3 a document was reported
// with another version than the one launched.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/task/task.h"
#include "storage/current_document.h"

namespace ql::winclient {

// What an application reports at its end for the booking: an amount, a minutes override
// (used instead of the measured time when not 0), a count and two values.
struct BookingData {
  std::uint32_t amount = 0;
  std::uint16_t minutes = 0;
  std::uint16_t count = 0;
  std::uint32_t value1 = 0;
  std::uint32_t value2 = 0;
};

// The launch's task: the booking state (0 a normal end, 3 another version was reported; any
// non-zero value books the launch), the task handle (a process id) and the booking data.
struct TaskRecord {
  std::uint16_t ended = 0;
  task::TaskHandle task = 0;
  BookingData booking;
};

inline constexpr int kLaunchRunning = 0;
inline constexpr int kTaskEndedAlone = 1;
inline constexpr int kTaskEndedWithDocument = 2;
inline constexpr int kOtherVersionReported = 3;

struct LaunchedDocument {
  storage::CurrentDocument info;
  TaskRecord task;
  int state = kLaunchRunning;
};

void RegisterLaunchedDocument(const storage::CurrentDocument& info, const TaskRecord& task, bool ended);

// The frame's message 1827: unless the client runs for a host, a task that still runs
// answers 0; otherwise its entries are marked ended and, on the profile screen with no
// command in progress, booked at once and the main screen told to open what was queued.
int TaskEnded(task::TaskHandle task, const BookingData& booking = {});

// Marks the task's entries ended (with a document given, only the first entry that lists
// it; a non-empty key must equal the entry's application code). Answers how many.
int MarkTaskEnded(task::TaskHandle task, std::string_view key, std::uint32_t document, int version,
                  const BookingData& booking);

std::optional<LaunchedDocument> TakeEndedLaunch();
void ProcessEndedLaunches();

// How many documents of running launches match: of the task (any task when *task is 0; the
// task found is then returned), the document (0 any) and the version (-1 any).
int IsDocumentLaunched(task::TaskHandle* task, std::uint32_t document, int version);

// The launch information of the task's entries: kind 0 all, 1 those with a check-in list,
// 2 those with a launch mode.
std::vector<storage::CurrentDocument> ListLaunchedDocuments(task::TaskHandle task, int kind);

// Entries still in the list, and the distinct tasks of the running ones (a host watches
// them).
int LaunchedEntryCount();
std::vector<task::TaskHandle> RunningLaunchTasks();

// Takes the end time into the launch information when it has none. A clock that went back
// sets the day-rollover flag (SetMidnightFlag) and is read again.
void TakeEndTime(storage::CurrentDocument& info);

void ResetLaunchedDocuments();

}  // namespace ql::winclient
