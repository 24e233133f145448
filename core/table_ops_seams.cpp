/*
 * Passes calls on to function pointers held in one process-wide table, which is created on first
 * use. The pointer is looked up on every call, so an entry filled in later takes effect from the
 * next call on.
 */
#include "core/table_ops_seams.h"

namespace ql::core {

TableOpsServices& CurrentTableOpsServices() {
  static TableOpsServices services;
  return services;
}

int IndexProfile(int op, const std::uint8_t* before, const std::uint8_t* after) {
  const auto f = CurrentTableOpsServices().indexProfile;
  return f ? f(op, before, after) : 0;
}

int QueueIndexRequest(int op, const std::uint8_t* profile) {
  const auto f = CurrentTableOpsServices().queueIndexRequest;
  return f ? f(op, profile) : 0;
}

int RunDocumentEvent(int event, std::uint32_t document, int version) {
  const auto f = CurrentTableOpsServices().runDocumentEvent;
  return f ? f(event, document, version) : 0;
}

int FetchDocumentCopy(std::uint32_t document, std::string_view copy) {
  const auto f = CurrentTableOpsServices().fetchDocumentCopy;
  // Answering 0 would make the caller expect a file at `copy`.
  return f ? f(document, copy) : -1;
}

}  // namespace ql::core
