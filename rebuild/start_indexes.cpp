/*
 * Checks the index files of three tables ahead of the connection and rebuilds those of a table
 * that fails. RepairStartIndexes opens a local transport of its own, confirms the dataset, and
 * lets IndexesSound decide for each table whether RebuildIndexes runs. It borrows the current
 * request state for this and resets the transport type, data directory and cursor at the end.
 */
#include "rebuild/start_indexes.h"

#include <array>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/code_pages.h"
#include "core/connection_string.h"
#include "core/data_dictionary.h"
#include "core/engine_io.h"
#include "core/fil_transport.h"
#include "core/record_file.h"
#include "core/record_forms.h"
#include "core/record_ops.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/table_files.h"
#include "platform/dosfs/dosfs.h"
#include "rebuild/index_check.h"

namespace ql::rebuild {
namespace {

constexpr std::array<int, 3> kStartTables{core::kUsers, core::kSecUser, core::kWorkstation};
constexpr std::size_t kRecordLengthAt = 8;  // of the data-file header (core/record_file.cpp)
constexpr unsigned kDatasetFormat = 400;

std::string HostName(const std::string& name) { return core::AnsiToOem(core::EngineDataDirectory() + name); }

// One index that cannot be opened or fails the check condemns the whole table, because
// RebuildIndexes makes all its indexes again together.
bool IndexesSound(int t) {
  for (int k = 1; k <= core::KeyCount(t); ++k) {
    const int handle = dosfs::Open(HostName(core::IndexFileName(t, k)), dosfs::kRead);
    if (handle < 0) return false;
    const bool sound = IndexFileProblem(handle, core::KeyLength(t, k)).empty();
    dosfs::Close(handle);
    if (!sound) return false;
  }
  return true;
}

// The records the data file holds: up to its header's next record number when the header
// is the table's, else as many as the file's length gives.
std::uint32_t SlotLimit(int t, int handle) {
  const long long size = dosfs::FileLength(handle);
  const std::uint16_t length = core::RecordLength(t);
  if (size < core::kDataHeaderSize || length == 0) return 0;
  // The division drops a record cut off at the end of the file.
  const auto inFile = static_cast<std::uint32_t>((size - core::kDataHeaderSize) / length);
  std::uint8_t header[core::kDataHeaderSize] = {};
  if (core::ReadAtRetrying(handle, 0, header, sizeof header) != long(sizeof header)) return 0;
  const std::uint32_t next = core::GetLe32(header + 4);
  if (core::GetLe16(header + kRecordLengthAt) != length || next == 0) return inFile;
  // Records count from 1, so the last one used is next - 1. With 10 records in the file, a next
  // number of 8 gives 7, while 15 gives 10, since slots past the end cannot be read.
  return std::min(inFile, next - 1);
}

void RebuildIndexes(int t) {
  core::CloseTableFiles(t);
  if (core::CreateIndexFiles(t) != 0) return;
  core::OpenTableFiles(t, -1);
  const int handle = core::DataFileHandle(t);
  core::ClientCursorState& cursor = core::CurrentRequestState().cursor;
  std::vector<std::uint8_t> record(core::RecordLength(t));
  const std::uint32_t limit = SlotLimit(t, handle);
  for (std::uint32_t n = 1; n <= limit; ++n) {
    if (core::ReadRecordSlot(handle, n, record) != 0) continue;  // a freed slot
    // The slot holds the stored form; keys are built from the localised one, as in the table scan.
    // The number n goes into the index, so records must stay in their slots here.
    core::LocaliseRecord(t, record);
    core::InsertRecordKeys(cursor, t, record, n);
  }
  core::CloseTableFiles(t);
}

}  // namespace

void RepairStartIndexes() {
  const auto target = core::ParseConnectionString(core::GetContextText(core::kCtxConnectString));
  if (!target || target->databaseId.empty()) return;
  const int slot = target->transportSlot;
  if (slot > 0) return;  // not the local transport
  if (core::OpenFilTransport(target->server, slot == 0 ? target->path : "") != 0) return;
  core::RequestState& state = core::CurrentRequestState();
  state.transportType = core::kTransportFil;
  state.cursor.EnsureSavedKeyBlock();
  // Only the dataset named, as the connection will check it.
  const int format = core::CheckDatabase(kDatasetFormat, target->databaseId);
  for (int t : kStartTables) {
    // Leaves the loop instead of returning, so that the transport is still closed and the state
    // reset below.
    if (format < static_cast<int>(kDatasetFormat)) break;
    // Without a data file there are no records to take keys from.
    if (!dosfs::GetFileAttributes(HostName(core::DataFileName(t)))) continue;
    if (!IndexesSound(t)) RebuildIndexes(t);
  }
  core::CloseFilTransport();
  state.transportType = core::kTransportNone;
  state.dataDirectory.clear();
  state.cursor = core::ClientCursorState{};
}

}  // namespace ql::rebuild
