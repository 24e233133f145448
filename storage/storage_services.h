// What document storage asks of the rest of the system, behind one narrow interface: the
// session context items, messages and string texts, the dataset's records, the application
// events and the client's formatting. The default form goes to the core (context items,
// LastErrorText, string files, client requests, the client hooks) and the DOS namespace
// (include and side files) and runs document events (RunDocumentEvent) and temporary names
// (MakeTempFileName); the client's formatting is the program's FormatFieldValue hook.
// Without a context or string files, items read as zeros and texts as empty.
// Programs and tests install their own form with SetStorageServices; the installed object
// must outlive its use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/template_file.h"

namespace ql::storage {

// Engine code of a record that is not there (the core's -101).
inline constexpr int kRecordNotFound = -101;

class StorageServices {
 public:
  StorageServices() = default;
  StorageServices(const StorageServices&) = delete;
  StorageServices& operator=(const StorageServices&) = delete;
  virtual ~StorageServices() = default;

  // Session context: the item's fixed number of bytes (context_items.h gives the sizes).
  virtual void GetContextItem(int id, std::span<std::uint8_t> out);
  virtual void SetContextItem(int id, std::span<const std::uint8_t> in);

  // The message buffer of failing library calls, and string texts by id.
  virtual void SetLastErrorText(std::string_view text);
  virtual std::string LastErrorText() const;
  virtual std::string GetString(int id);
  // An error box (mode 2 carries the system caption).
  virtual void ShowErrorBox(std::string_view text, int mode);

  // The client's program state and client kind (0 Windows, 1 DOS).
  virtual int ProgramState();
  virtual int QueryClientKind(int argument);

  // Records of the dataset, in display form, each of its table's record length. The search
  // record carries the key fields; 0 or an engine code (kRecordNotFound, ...).
  virtual int FindRecordByKey(int table, int key, std::span<const std::uint8_t> search,
                              std::span<std::uint8_t> out);
  // The record the last find left the table's cursor on (the next greater key after a miss).
  virtual int RereadRecord(int table, std::span<std::uint8_t> out);
  virtual int FirstRecord(int table, int key, std::span<std::uint8_t> out);
  virtual int NextRecord(int table, int key, std::span<std::uint8_t> out);
  // The CONTROL record the library keeps after reading it; false when none was read.
  virtual bool GetControlRecord(std::span<std::uint8_t> out);
  // A file of the dataset directory, at most maxBytes of it; nullopt when missing.
  virtual std::optional<std::string> ReadDataFile(std::string_view name, std::size_t maxBytes);

  // Document events 1 and 2 (location connect): directory is in and out. 0 success.
  virtual int RunLocationEvent(int event, std::uint32_t document, std::uint16_t version,
                               std::string& directory, std::string_view applicationName);
  // Document events 8 (directory test) and 9 (make a directory) with the directory as the
  // first directory of the arguments. 0 success; else the event's answer (-2 silent).
  virtual int RunDirectoryEvent(int event, std::uint32_t document, std::uint16_t version,
                                const std::string& directory);
  // The document's profile for its path rules (the client's current profile when it holds
  // the document, else read by number). false when there is none.
  virtual bool FindDocumentProfile(std::uint32_t document, std::span<std::uint8_t> out);
  // The client's access rule for a document: 1 full access, 2 view only, 0 none.
  virtual int CheckDocumentSecurity(std::span<const std::uint8_t> profile);
  // Questions to the user: a yes/no box, and the confirmation policy of a message id.
  virtual bool AskYesNo(std::string_view text);
  virtual bool NeedConfirm(int messageId);
  // The include-file hook: 0 when the file now exists and its open may be retried.
  virtual int ProvideIncludeFile(std::string_view name);
  // The client's formatting of a record value of dictionary field `field` (its bytes as
  // stored): numbers by their type, dates by the date picture.
  virtual std::string FormatFieldValue(int field, std::span<const std::uint8_t> value);
  // A new temporary file name for a side file (an empty text when none can be made).
  virtual std::string MakeTempFileName();
  // Drive and directory of the running program as a DOS path, ending in a separator (empty
  // when the program lies outside every drive).
  virtual std::string ProgramDirectory();
  // Include and side files of templates; null when the file cannot be opened or created.
  virtual std::unique_ptr<TemplateFile> OpenTemplateFile(std::string_view path,
                                                         TemplateFileMode mode);
  // The document numbers of the current search result (context item 29).
  virtual std::vector<std::uint32_t> ResultListNumbers();
  // A slot of the file-handle list taken (+1) or given back (-1) around a file of our own.
  virtual void ReserveFileHandle(int delta);
  // Adds a record through the table operations; 0 or an engine code.
  virtual int AddRecord(int table, std::span<std::uint8_t> record);
  // The dataset's next file sequence number (0..999), -1 when it cannot be had.
  virtual int NextFileSequence();

};

// The installed form (the default one when none is installed).
StorageServices& Services();

// The text of message `id` for a box or LastErrorText: the installed form's string, or
// "Message <id>" where the string files lack it, so that a failure never shows an empty text.
std::string MessageText(int id);
// Installs a form; null reinstalls the default. Answers the previous one.
StorageServices* SetStorageServices(StorageServices* services);

}  // namespace ql::storage
