/*
 * Carries out the storage services on top of the core, the DOS file layer and the document event
 * runner. Callers reach one shared object through Services(), which answers the installed object
 * or else a default one built on first use. The methods translate between the interface's strings
 * and spans and the core's own calls, and many turn a failure into a neutral result such as zeros,
 * an empty text or nullopt. The record calls share EngineCodeOf, which reads the core's error
 * number after a failed call.
 */
#include "storage/storage_services.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/block_handles.h"
#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/document_security.h"
#include "core/message_boxes.h"
#include "core/record_fields.h"
#include "core/code_pages.h"
#include "core/error_state.h"
#include "core/file_handle_list.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/program_state.h"
#include "core/request_opcode.h"
#include "core/session_context.h"
#include "core/session_globals.h"
#include "core/string_files.h"
#include "core/table_operations.h"
#include "platform/dosfs/dosfs.h"
#include "storage/document_events.h"
#include "storage/export_files.h"

namespace ql::storage {
namespace {

// A template's file through the DOS namespace; its name is handed over in the DOS code page.
class DosTemplateFile final : public TemplateFile {
 public:
  explicit DosTemplateFile(int handle) : handle_(handle) {}
  ~DosTemplateFile() override {
    if (handle_ >= 0) dosfs::Close(handle_);
  }
  // An error and the end of the file both come back as 0.
  std::size_t Read(char* buffer, std::size_t size) override {
    if (handle_ < 0) return 0;
    const long n = dosfs::Read(handle_, buffer, static_cast<std::uint32_t>(size));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  // A short write counts as a failure, even though part of the text may already be in the file.
  bool Write(std::string_view text) override {
    return handle_ >= 0 &&
           dosfs::Write(handle_, text.data(), static_cast<std::uint32_t>(text.size())) ==
               static_cast<long>(text.size());
  }
  bool Close() override {
    if (handle_ < 0) return false;
    const bool ok = dosfs::Close(handle_);
    // Cleared even when closing failed, so that the destructor does not close the same handle a
    // second time.
    handle_ = -1;
    return ok;
  }

 private:
  // Owned by this object. A negative value means closed: reads then answer 0, writes and Close
  // answer false.
  int handle_;
};

// Has to run directly after the core call it judges, because the code comes from the core's error
// number and not from status. If that number is not negative, the failure is reported as
// kRecordNotFound.
int EngineCodeOf(int status) {
  if (status == 0) return 0;
  const int code = core::ErrorNumber();
  return code < 0 ? code : kRecordNotFound;
}

}  // namespace

void StorageServices::GetContextItem(int id, std::span<std::uint8_t> out) {
  // A size that differs from the item's own is treated like a missing context: the caller gets
  // zeros, not part of an item.
  if (core::ContextExists() && core::ContextItemSize(id) == out.size()) {
    core::GetContextItem(id, out);
    return;
  }
  std::fill(out.begin(), out.end(), std::uint8_t{0});
}
void StorageServices::SetContextItem(int id, std::span<const std::uint8_t> in) {
  // Without a context, or with a wrong size, the write is dropped and the caller is not told.
  if (core::ContextExists() && core::ContextItemSize(id) == in.size()) core::SetContextItem(id, in);
}

void StorageServices::SetLastErrorText(std::string_view text) { core::SetLastErrorText(text); }
std::string StorageServices::LastErrorText() const { return core::LastErrorText(); }
std::string StorageServices::GetString(int id) {
  return core::StringFilesOpen() ? core::StringText(id) : std::string();
}
void StorageServices::ShowErrorBox(std::string_view text, int mode) {
  // A string_view need not end in a null byte, but the hook takes a C string. AskYesNo and
  // ProvideIncludeFile copy their text for the same reason.
  const std::string copy(text);
  core::hooks::ShowErrorBox(copy.c_str(), mode);
}

int StorageServices::ProgramState() { return core::CurrentProgramState(); }
int StorageServices::QueryClientKind(int) { return core::hooks::QueryClientKind(); }

int StorageServices::FindRecordByKey(int table, int key, std::span<const std::uint8_t> search,
                                     std::span<std::uint8_t> out) {
  std::uint8_t keyBytes[core::kKeyBufferSize] = {};
  // A key that cannot be built is reported as not found without a search, and out keeps its
  // content.
  if (core::BuildKey(table, key, keyBytes, search) < 0) return kRecordNotFound;
  return EngineCodeOf(core::FindRecord(table, key, keyBytes, out));
}
int StorageServices::RereadRecord(int table, std::span<std::uint8_t> out) {
  return EngineCodeOf(core::StepRecord(core::OpReread, table, 1, out));
}
int StorageServices::FirstRecord(int table, int key, std::span<std::uint8_t> out) {
  return EngineCodeOf(core::StepRecord(core::OpFirst, table, key, out));
}
int StorageServices::NextRecord(int table, int key, std::span<std::uint8_t> out) {
  return EngineCodeOf(core::StepRecord(core::OpNext, table, key, out));
}
bool StorageServices::GetControlRecord(std::span<std::uint8_t> out) {
  const auto& control = core::CurrentSession().requests.controlRecord;
  if (std::all_of(control.begin(), control.end(), [](std::uint8_t b) { return b == 0; }))
    return false;  // not read yet
  // Copies the shorter of the two lengths; if out is longer than the record, its tail is left as
  // it was.
  std::copy_n(control.begin(), std::min(out.size(), control.size()), out.begin());
  return true;
}
std::optional<std::string> StorageServices::ReadDataFile(std::string_view name,
                                                         std::size_t maxBytes) {
  // Sized to the limit first because the core writes straight into it, then cut to the count read.
  // A count of 0 gives an empty string, a negative one nullopt.
  std::string buffer(maxBytes, '\0');
  const long n = core::ReadDataFile(
      name, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()));
  if (n < 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

int StorageServices::RunLocationEvent(int event, std::uint32_t document, std::uint16_t version,
                                      std::string& directory, std::string_view applicationName) {
  DocumentEventArea area;
  // The event works on the caller's own string through this pointer, which is how a changed
  // directory gets back.
  area.text = &directory;
  return RunDocumentEvent(event, document, version, area, applicationName);
}
int StorageServices::RunDirectoryEvent(int event, std::uint32_t document, std::uint16_t version,
                                       const std::string& directory) {
  // Lives on the stack, and area points to it, so it has to stay in scope until the event has run.
  EventArguments arguments;
  arguments.firstDirectory = directory;
  DocumentEventArea area;
  area.record = &arguments;
  return RunDocumentEvent(event, document, version, area, {}, true);
}
bool StorageServices::FindDocumentProfile(std::uint32_t document, std::span<std::uint8_t> out) {
  std::vector<std::uint8_t> search(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(search, 1, document);
  return FindRecordByKey(core::kProfiles, 1, search, out) == 0;
}
int StorageServices::CheckDocumentSecurity(std::span<const std::uint8_t> profile) {
  return core::CheckDocumentSecurity(profile);
}
bool StorageServices::AskYesNo(std::string_view text) {
  const std::string copy(text);
  return core::AskYesNo(copy.c_str());
}
bool StorageServices::NeedConfirm(int messageId) { return core::NeedConfirm(messageId); }
int StorageServices::ProvideIncludeFile(std::string_view name) {
  const std::string copy(name);
  return core::hooks::ProvideIncludeFile(copy.c_str());
}
std::string StorageServices::FormatFieldValue(int field, std::span<const std::uint8_t> value) {
  // The hook reads up to four bytes of the value; a form that formats nothing leaves "".
  std::array<char, 16> bytes{};
  // Copies at most 16 bytes and leaves zeros behind a shorter value, so a one-byte field still
  // gives the hook four readable bytes.
  std::copy_n(value.begin(), std::min(value.size(), bytes.size()), bytes.begin());
  std::array<char, 32> out{};
  core::hooks::FormatFieldValue(field, bytes.data(), out.data(), static_cast<int>(out.size()));
  // Ends the text even if the hook filled all 32 bytes.
  out.back() = '\0';
  return out.data();
}
std::string StorageServices::MakeTempFileName() { return storage::MakeTempFileName(); }
std::string StorageServices::ProgramDirectory() {
  const std::optional<std::string> program = dosfs::ProgramPath();
  if (!program) return {};
  // The + 1 keeps the backslash: "C:\APP\QL.EXE" gives "C:\APP\". Without a backslash, npos + 1
  // wraps to 0 and the result is empty.
  return core::FromDosText(program->substr(0, program->find_last_of('\\') + 1));
}
std::unique_ptr<TemplateFile> StorageServices::OpenTemplateFile(std::string_view path,
                                                                TemplateFileMode mode) {
  const std::string dosPath = core::AnsiToOem(path);
  // Any mode other than kRead goes to Create.
  const int handle = mode == TemplateFileMode::kRead ? dosfs::Open(dosPath, dosfs::kRead)
                                                     : dosfs::Create(dosPath);
  if (handle < 0) return nullptr;
  return std::make_unique<DosTemplateFile>(handle);
}
std::vector<std::uint32_t> StorageServices::ResultListNumbers() {
  // Item 29: u32 handle of a far block of u32 document numbers, u16 position at 4, u16 at 6,
  // u32 count at 8. The count is bounded by the size the allocator keeps before the block.
  if (!core::ContextExists()) return {};
  std::uint8_t item[14] = {};
  core::GetContextItem(core::kCtxResultList, item);
  const auto* block = static_cast<const std::uint8_t*>(core::BlockOf(core::GetLe32(item)));
  if (block == nullptr) return {};
  const std::uint32_t size = core::GetLe32(block - 4);
  // size / 4 is the number of whole u32 values that fit in the block: a size of 40 and a count of
  // 25 give 10 numbers.
  const std::uint32_t count = std::min(core::GetLe32(item + 8), size / 4);
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t i = 0; i < count; ++i) numbers.push_back(core::GetLe32(block + 4 * i));
  return numbers;
}
void StorageServices::ReserveFileHandle(int delta) {
  // Only the sign of delta counts: above 0 takes a reservation, 0 or less gives one back.
  core::TouchFileHandle(delta > 0 ? core::kReservation : -core::kReservation);
}
int StorageServices::AddRecord(int table, std::span<std::uint8_t> record) {
  return EngineCodeOf(core::AddTableRecord(table, record));
}
int StorageServices::NextFileSequence() { return core::RequestFileSequence(); }

namespace {
// A function-local static is built at the first call, so code that runs during static
// initialisation can already use the services.
StorageServices& DefaultServices() {
  static StorageServices services;
  return services;
}
StorageServices* installed = nullptr;
}  // namespace

StorageServices& Services() { return installed != nullptr ? *installed : DefaultServices(); }

std::string MessageText(int id) {
  std::string text = Services().GetString(id);
  return text.empty() ? "Message " + std::to_string(id) : text;
}

// Passing the returned pointer back later restores the earlier state; a null answer means the
// default was in use.
StorageServices* SetStorageServices(StorageServices* services) {
  StorageServices* previous = installed;
  installed = services;
  return previous;
}

}  // namespace ql::storage
