// Opening documents in their applications: the profile is re-read, refused when another
// user holds it or it is not available, marked in use by the current user, the application's
// command line built from its APPLICAT record and started, and the launch remembered
// (launched_documents.h) so that its end can be booked (activity_bookkeeping.h).
//
// The document is marked in use before its application starts, so that no second user can
// open it in between; the mark is taken back when the start fails.
//
// The launch information is CurrentDocument (session item 5, storage/current_document.h);
// the launch's task is kept beside it until FinishLaunch hands both to the list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "storage/current_document.h"
#include "winclient/launched_documents.h"

namespace ql::winclient {

inline constexpr int kHeldLaunchMode = 745;

// Opens one document (from a list or the profile screen): 0, or -1 after the refusal's
// message.
int OpenDocument(std::span<const std::uint8_t> profile, std::uint16_t version);

// Starts the application of the given code for the documents selected in CurrentDocument
// (the first one is `profile`). The form without a code, the launch dialog for several
// documents, belongs to the host's LaunchDlg and is not offered here: it answers -1.
int LaunchScreen(std::span<const std::uint8_t> profile, std::string_view applicationCode);

// Prepares CurrentDocument and the launch command for a direct start: 0 or -1.
int LaunchByApplicationCode(std::string_view applicationCode);

// Marks the selected documents (the first one, or all ten when several) as held by the user;
// profiles holds one or ten PROFILES records. 0 or -1 (every mark taken back).
int MarkDocumentsInUse(std::span<std::uint8_t> profiles, bool several);
void UnmarkDocumentsInUse(const storage::CurrentDocument& info, std::span<std::uint8_t> profiles, int count,
                          char letter);

// Books the launch when it has ended, else registers it as running. Without arguments it
// works on CurrentDocument and the task of the last start.
void FinishLaunch(storage::CurrentDocument* info = nullptr, TaskRecord* task = nullptr);

// The launch code's copies: the launch information (session item 5) and the last started
// task.
storage::CurrentDocument LoadLaunchInformation();
void StoreLaunchInformation(const storage::CurrentDocument& info);
TaskRecord& LastLaunchTask();
// The command line of the last launch, as it was started.
const std::string& LastLaunchCommand();

// The day-rollover flag, set when a launch's measured time runs past midnight.
void SetMidnightFlag();
bool MidnightFlag();

// The launch screen was cancelled: the next FinishLaunch only consumes the flag.
void SetLaunchCancelled();

void ResetDocumentLaunch();

}  // namespace ql::winclient
