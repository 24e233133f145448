// A StorageServices form for tests: an in-memory session context, string texts ("#<id>"
// unless set), tables of records found by their key fields, dataset files, and recorded
// location events and error boxes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "storage/storage_services.h"

namespace ql::storage::testing {

using Record = std::vector<std::uint8_t>;

// The data dictionary gives the length, and the zero bytes make the text fields start out empty.
inline Record NewRecord(int table) { return Record(core::RecordLength(table), 0); }
// Adds no closing null and checks no bounds: the record must already hold offset plus text length,
// and the zeros of NewRecord end the text.
inline void PutText(Record& record, std::size_t offset, std::string_view text) {
  std::memcpy(record.data() + offset, text.data(), text.size());
}

// Makes itself the current storage services for as long as it lives and then puts the previous
// ones back, so nested fakes must go in reverse order of their creation. Tests choose the answers
// through the public members and read the recorded calls from the vectors afterwards.
class FakeServices : public StorageServices {
 public:
  FakeServices() { previous_ = SetStorageServices(this); }
  ~FakeServices() override { SetStorageServices(previous_); }

  // An item that was not set reads as zeros, and a shorter one is padded with zeros up to the size
  // asked for.
  void GetContextItem(int id, std::span<std::uint8_t> out) override {
    const Record& item = context[id];
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < item.size() ? item[i] : 0;
  }
  void SetContextItem(int id, std::span<const std::uint8_t> in) override {
    context[id].assign(in.begin(), in.end());
  }
  // The item gets the full size with zeros behind the text; a text that is too long is cut, and
  // one that fills the size has no closing null.
  void SetContextText(int id, std::size_t size, std::string_view text) {
    Record item(size, 0);
    std::memcpy(item.data(), text.data(), std::min(size, text.size()));
    context[id] = item;
  }

  // An id without a text answers its own number, such as "#667", so a test can tell which message
  // was chosen without setting it. An entry set to an empty text stays empty.
  std::string GetString(int id) override {
    auto it = strings.find(id);
    return it != strings.end() ? it->second : "#" + std::to_string(id);
  }
  void ShowErrorBox(std::string_view text, int mode) override {
    boxes.push_back(std::to_string(mode) + ":" + std::string(text));
  }
  int ProgramState() override { return programState; }

  // Scans the table in the order of insertion and answers the first record whose key fields all
  // match. A key without fields matches nothing, and out is left as it was when no record is
  // found.
  int FindRecordByKey(int table, int key, std::span<const std::uint8_t> search,
                      std::span<std::uint8_t> out) override {
    ++finds;
    const auto fields = core::KeyFields(table, key);
    for (const Record& record : tables[table]) {
      bool equal = !fields.empty();
      for (std::uint16_t f : fields) {
        const core::FieldDef d = core::FieldOf(f);
        if (core::IsTextType(d.type)) {
          equal = equal && core::GetFieldText(search, f) == core::GetFieldText(record, f);
        } else {
          equal = equal && std::memcmp(search.data() + d.offset, record.data() + d.offset,
                                       d.length) == 0;
        }
      }
      if (equal) {
        std::memcpy(out.data(), record.data(), std::min(out.size(), record.size()));
        return 0;
      }
    }
    return kRecordNotFound;
  }
  // Has its own map apart from the tables, so a test can let the reread record differ from the one
  // found before.
  int RereadRecord(int table, std::span<std::uint8_t> out) override {
    if (!reread.contains(table)) return kRecordNotFound;
    std::memcpy(out.data(), reread[table].data(), std::min(out.size(), reread[table].size()));
    return 0;
  }
  // The key is ignored: records come in the order of insertion. This resets the table's cursor,
  // which NextRecord then moves on.
  int FirstRecord(int table, int, std::span<std::uint8_t> out) override {
    cursor_[table] = 0;
    return Step(table, out);
  }
  int NextRecord(int table, int, std::span<std::uint8_t> out) override { return Step(table, out); }
  bool GetControlRecord(std::span<std::uint8_t> out) override {
    if (control.empty()) return false;
    std::memcpy(out.data(), control.data(), std::min(out.size(), control.size()));
    return true;
  }
  // The name is recorded before the lookup, so requests for files that do not exist can be checked
  // too.
  std::optional<std::string> ReadDataFile(std::string_view name, std::size_t maxBytes) override {
    dataFileReads.emplace_back(name);
    auto it = dataFiles.find(std::string(name));
    if (it == dataFiles.end()) return std::nullopt;
    return it->second.substr(0, maxBytes);
  }
  int RunLocationEvent(int event, std::uint32_t document, std::uint16_t version,
                       std::string& directory, std::string_view) override {
    // Recorded before connectAs replaces the directory, so the entry shows what the caller passed
    // in. The replacement happens whatever eventResult is.
    events.push_back(std::to_string(event) + ":" + std::to_string(document) + ":" +
                     std::to_string(version) + ":" + directory);
    if (!connectAs.empty()) directory = connectAs;
    return eventResult;
  }
  int RunDirectoryEvent(int event, std::uint32_t document, std::uint16_t,
                        const std::string& directory) override {
    events.push_back(std::to_string(event) + ":" + std::to_string(document) + ":" + directory);
    return eventResult;
  }
  bool AskYesNo(std::string_view text) override {
    questions.emplace_back(text);
    return answerYes;
  }
  bool NeedConfirm(int messageId) override {
    questions.push_back("confirm " + std::to_string(messageId));
    return answerYes;
  }
  int CheckDocumentSecurity(std::span<const std::uint8_t>) override { return access; }
  // Creates a real file on the host under the given name when provideText is set. The answer comes
  // from includeAnswer independently, so a test must set both to play a success.
  int ProvideIncludeFile(std::string_view name) override {
    includeRequests.emplace_back(name);
    if (!provideText.empty()) std::ofstream(std::string(name), std::ios::binary) << provideText;
    return includeAnswer;
  }
  // Numbers in decimal, dates as mm/dd/yyyy.
  std::string FormatFieldValue(int field, std::span<const std::uint8_t> value) override {
    // Joins up to four bytes, lowest first. In a date the low byte is the day, the next the month
    // and the upper 16 bits the year: 1F 0C C9 07 gives 0x07C90C1F, shown as 12/31/1993.
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < value.size() && i < 4; ++i) n |= std::uint32_t{value[i]} << (8 * i);
    if (core::FieldType(field) != 'D') return std::to_string(n);
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04u", (n >> 8) & 0xFF, n & 0xFF, n >> 16);
    return text;
  }
  std::string MakeTempFileName() override { return tempName; }
  std::vector<std::uint32_t> ResultListNumbers() override { return resultList; }
  std::string ProgramDirectory() override { return "C:\\QL\\"; }

  std::map<int, Record> context;
  std::map<int, std::string> strings;
  std::map<int, std::vector<Record>> tables;
  std::map<int, Record> reread;
  Record control;
  std::map<std::string, std::string> dataFiles;
  std::vector<std::string> dataFileReads, boxes, events, includeRequests, questions;
  bool answerYes = true;
  int access = 1;
  int programState = 0;
  int eventResult = 0;
  int includeAnswer = -1;
  int finds = 0;
  std::string connectAs;
  std::string tempName;
  // ProvideIncludeFile writes this text to the file it is asked for; while it is empty no file is
  // made.
  std::string provideText;
  std::vector<std::uint32_t> resultList;  // written to the include file the hook is asked for

 private:
  // Past the last record it answers -103 and leaves both out and the cursor alone. A table that
  // was not started with FirstRecord begins at its first record, as a new cursor is 0.
  int Step(int table, std::span<std::uint8_t> out) {
    std::size_t& at = cursor_[table];
    if (at >= tables[table].size()) return -103;
    const Record& record = tables[table][at++];
    std::memcpy(out.data(), record.data(), std::min(out.size(), record.size()));
    return 0;
  }
  std::map<int, std::size_t> cursor_;
  StorageServices* previous_ = nullptr;
};

}  // namespace ql::storage::testing
