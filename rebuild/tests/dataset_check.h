// Reads one table of a dataset from the host disk, without the record engine, and says what
// is wrong with it: an index that is unsound or marked as changing, an index entry whose slot
// is free or holds a record of another key, a record missing from an index it belongs in or
// there twice, a free list that leaves the file or meets a live record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/record_forms.h"
#include "core/record_keys.h"
#include "core/tests/index_checker.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::rebuild::testing {

// The live records of table t in display form, by record number.
inline std::map<std::uint32_t, std::vector<std::uint8_t>> LiveRecords(
    const std::filesystem::path& dir, int t) {
  const std::string file = testsupport::ReadWholeFile((dir / core::DataFileName(t)).string());
  std::map<std::uint32_t, std::vector<std::uint8_t>> live;
  const std::size_t length = core::RecordLength(t);
  if (file.size() < 10) return live;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  const std::uint32_t next = core::GetLe32(bytes + 4);
  for (std::uint32_t n = 1; n < next && 10 + std::size_t(n) * length <= file.size(); ++n) {
    const std::uint8_t* slot = bytes + 10 + (n - 1) * length;
    if (core::GetLe32(slot) == 0xFFFFFFFFu) continue;
    std::vector<std::uint8_t> record(slot, slot + length);
    core::LocaliseRecord(t, record);
    live[n] = std::move(record);
  }
  return live;
}

// "" when table t is sound, else one line per fault.
inline std::string ProblemsOf(const std::filesystem::path& dir, int t) {
  std::string problems;
  const std::string name = core::TableName(t);
  auto fault = [&](const std::string& text) { problems += name + ": " + text + "\n"; };
  const auto live = LiveRecords(dir, t);

  const std::string file = testsupport::ReadWholeFile((dir / core::DataFileName(t)).string());
  if (file.size() < 10) return name + ": no data file header\n";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  const std::uint32_t next = core::GetLe32(bytes + 4);
  std::set<std::uint32_t> freeList;
  for (std::uint32_t h = core::GetLe32(bytes); h != 0;) {
    const std::size_t at = 10 + std::size_t(h - 1) * core::RecordLength(t);
    if (h >= next || at + 8 > file.size()) return problems + name + ": free list leaves the file\n";
    if (!freeList.insert(h).second) return problems + name + ": free list runs in a circle\n";
    if (live.count(h) != 0) fault("live record " + std::to_string(h) + " on the free list");
    h = core::GetLe32(bytes + at + 4);
  }

  for (int k = 1; k <= core::KeyCount(t); ++k) {
    const std::string index = core::IndexFileName(t, k);
    core::testing::IndexChecker checker(dir / index);
    if (const std::string unsound = checker.Check(); !unsound.empty()) {
      fault(index + ": " + unsound);
      continue;
    }
    std::map<std::uint32_t, int> entries;
    for (const core::testing::IndexEntry& e : checker.Entries()) {
      ++entries[e.record];
      const auto record = live.find(e.record);
      if (record == live.end()) {
        fault(index + ": an entry names the free slot " + std::to_string(e.record));
        continue;
      }
      std::uint8_t key[core::kKeyBufferSize] = {};
      const int length = core::BuildKey(t, k, key, record->second);
      if (!core::HasIndexEntry(t, k, record->second) ||
          e.key != std::string(reinterpret_cast<const char*>(key), length))
        fault(index + ": an entry names record " + std::to_string(e.record) + " of another key");
    }
    for (const auto& [n, record] : live) {
      const int count = entries.count(n) != 0 ? entries[n] : 0;
      const int wanted = core::HasIndexEntry(t, k, record) ? 1 : 0;
      if (count != wanted)
        fault(index + ": record " + std::to_string(n) + " has " + std::to_string(count) + " entries");
    }
  }
  return problems;
}

}  // namespace ql::rebuild::testing
