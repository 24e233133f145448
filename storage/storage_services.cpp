#include "storage/storage_services.h"

#include <algorithm>

namespace ql::storage {

void StorageServices::GetContextItem(int, std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
}
void StorageServices::SetContextItem(int, std::span<const std::uint8_t>) {}

void StorageServices::SetLastErrorText(std::string_view text) { lastError_.assign(text); }
std::string StorageServices::LastErrorText() const { return lastError_; }
std::string StorageServices::GetString(int) { return {}; }
void StorageServices::ShowErrorBox(std::string_view, int) {}

int StorageServices::ProgramState() { return 0; }
int StorageServices::QueryClientKind(int) { return 0; }

int StorageServices::FindRecordByKey(int, int, std::span<const std::uint8_t>,
                                     std::span<std::uint8_t>) {
  return kRecordNotFound;
}
int StorageServices::RereadRecord(int, std::span<std::uint8_t>) { return kRecordNotFound; }
int StorageServices::FirstRecord(int, int, std::span<std::uint8_t>) { return kRecordNotFound; }
int StorageServices::NextRecord(int, int, std::span<std::uint8_t>) { return kRecordNotFound; }
bool StorageServices::GetControlRecord(std::span<std::uint8_t>) { return false; }
std::optional<std::string> StorageServices::ReadDataFile(std::string_view, std::size_t) {
  return std::nullopt;
}

int StorageServices::RunLocationEvent(int, std::uint32_t, std::uint16_t, std::string&,
                                      std::string_view) {
  return 0;  // no application configured for the event: nothing to connect
}
int StorageServices::ProvideIncludeFile(std::string_view) { return 0; }  // retry once
std::string StorageServices::FormatFieldValue(int, std::span<const std::uint8_t>) { return {}; }
std::string StorageServices::FormatDate(std::uint32_t) { return {}; }
std::string StorageServices::MakeTempFileName() { return {}; }
std::string StorageServices::ProgramDirectory() { return {}; }
std::unique_ptr<TemplateFile> StorageServices::OpenTemplateFile(std::string_view path,
                                                                TemplateFileMode mode) {
  return OpenHostTemplateFile(path, mode);
}
std::vector<std::uint32_t> StorageServices::ResultListNumbers() { return {}; }
void StorageServices::ReserveFileHandle(int) {}

namespace {
StorageServices& DefaultServices() {
  static StorageServices services;
  return services;
}
StorageServices* installed = nullptr;
}  // namespace

StorageServices& Services() { return installed != nullptr ? *installed : DefaultServices(); }

StorageServices* SetStorageServices(StorageServices* services) {
  StorageServices* previous = installed;
  installed = services;
  return previous;
}

}  // namespace ql::storage
