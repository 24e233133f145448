/*
 * Turns a string id into message text, preferring the loaded string files and falling back to a
 * fixed English table. An id missing from both still gets a readable line, so callers never
 * receive an empty text.
 */
#include "core/request_messages.h"

#include "core/string_files.h"

namespace ql::core {

namespace {

std::string FallbackText(int id) {
  switch (id) {
    case 503: return "The record could not be read again.";
    case 522: return "File sharing is not installed: the dataset cannot be locked.";
    case 558: return "The profile could not be read again.";
    case 567: return "The connection names no database id.";
    case 568: return "No transport of that name is available.";
    case 569: return "The dataset is not the one named, or of the wrong format.";
    case 602: return "The record could not be updated.";
    case 613: return "The dataset is in exclusive use.";
    case 663: return "The dataset directory holds no profiles.dat.";
    case 685: return "The record could not be deleted.";
    case 694: return "The document file could not be deleted.";
    case 771: return "The dataset could not be locked.";
    case 796: return "Not enough memory for the word search.";
    case 805: return "The replication journal could not be written.";
    case 836: return "Two of the security words are equal.";
    case 837: return "A security word is used as a user or group id.";
    case 3630: return "Yes";
    case 3647: return "PUBLIC";
    case 3648: return "SEMIPRIV";
    case 3649: return "PRIVATE";
    case 3659: return "Internal";
    case 3692: return "???";
    case 3695: return "Local";
    case 3746: return "datapath=";
    case 3979: return "Replication";
    // An id without a case of its own still yields text that names it: 700 gives "Message 700".
    default: return "Message " + std::to_string(id);
  }
}

}  // namespace

std::string RequestMessage(int id) {
  if (StringFilesOpen()) {
    // An empty text counts as not found and drops through to the fixed table, so open string files
    // that lack an id answer the same as closed ones.
    std::string text = StringText(id);
    if (!text.empty()) return text;
  }
  return FallbackText(id);
}

}  // namespace ql::core
