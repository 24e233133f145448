// The field handlers of the client's profile, launch and list screens. Each has the handler
// contract of field_engine.h: (window, field, value, operation) -> 0 or -1, the value being
// the field's display text (the record bytes themselves for text fields). They read the
// record being edited (the engine's current record), the current row of the list shown (the
// stored profile), the user's SCREEN record (description columns and profile defaults) and
// session context items. The host binds handler ids to them in its CallFieldHandler; the
// launch screen's ids 148 and 149 are fixed (CallLaunchFieldHandler).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::winclient {

using FieldHandler = int (*)(TextWindow* window, FieldNode* field, char* value, int operation);

// Simple handlers.
int DocumentNumberField(TextWindow*, FieldNode*, char* value, int operation);
int ScreenDefaultField(TextWindow*, FieldNode*, char* value, int operation);
int VersionNumberField(TextWindow*, FieldNode*, char* value, int operation);
int OsTypeField(TextWindow*, FieldNode*, char* value, int operation);
int TodayDateField(TextWindow*, FieldNode*, char* value, int operation);
int NoLetterField(TextWindow*, FieldNode*, char* value, int operation);
int DefaultCodeField(TextWindow*, FieldNode*, char* value, int operation);
int YesNoPromptField(TextWindow*, FieldNode*, char* value, int operation);
int CommentField(TextWindow*, FieldNode*, char* value, int operation);
int ElapsedTimeField(TextWindow*, FieldNode*, char* value, int operation);
// The BILLING record's start time (field 47), and the field's own time value (blank at 0).
int BillingStartDisplay(TextWindow*, FieldNode*, char* value, int operation);
int TimeValueDisplay(TextWindow*, FieldNode*, char* value, int operation);

// Description handlers: they paint a text at the column of the field's display entry, in the
// program state the entry names.
int DocumentSizeDisplay(TextWindow*, FieldNode*, char* value, int operation);
int StatusDisplay(TextWindow*, FieldNode*, char* value, int operation);
int IndexQueueDisplay(TextWindow*, FieldNode*, char* value, int operation);
int YesNoFromNumberDisplay(TextWindow*, FieldNode*, char* value, int operation);
int RetentionDateDisplay(TextWindow*, FieldNode*, char* value, int operation);

// Author, creator and reviser (USERS), document type (DOCTYPES), application (APPLICAT) and
// the custom fields (CUSTOM): defaults, the lookup list on F3, the check against the table and
// the name shown beside the field.
int CodeLookupField(TextWindow*, FieldNode*, char* value, int operation);
// The document's security: a list of entries, or a single group code, by the dataset's mode.
int DocumentSecurityField(TextWindow*, FieldNode*, char* value, int operation);
// The document's directory (field 7) and file name (field 8), built from the location
// templates and checked on the document's operating-system type.
int DocumentDirectoryField(TextWindow*, FieldNode*, char* value, int operation);
int DocumentFileNameField(TextWindow*, FieldNode*, char* value, int operation);

// The launch screen: the application code (handler 148) and the arguments (149).
int LaunchApplicationField(TextWindow*, FieldNode*, char* value, int operation);
int LaunchArgumentsField(TextWindow*, FieldNode*, char* value, int operation);
// Handlers 148 and 149; -1 for another id.
int CallLaunchFieldHandler(TextWindow* window, FieldNode* field, char* value, int operation);

// The shared buffer in which the launch screen's command line is assembled, and the profiles
// of the documents it launches (up to ten, in display form).
inline constexpr std::size_t kLaunchBufferSize = 1024;
std::array<char, kLaunchBufferSize>& LaunchBuffer();
void SetLaunchProfiles(std::span<const std::uint8_t> profiles);

// The record check of the add-profile screen (a RecordCheck of field_engine.h): a profile
// whose required fields are still blank may be stored as it is when the user says so.
void ProfileRecordCheck(TextWindow* window, FieldNode* node, int* pass, int* key, std::uint8_t* record);

// Whether the directory was changed to a place its file must be moved to (set by the
// directory's final check, taken by the host when it stores the profile).
bool TakeMovedDirectoryMark();

}  // namespace ql::winclient
