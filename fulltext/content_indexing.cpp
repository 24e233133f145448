/*
 * Decides from a profile and two looked-up records whether a document's text is indexed. The
 * status in the profile is tested first, so other documents are refused without a lookup; then the
 * document type and the application must each carry the yes letter. A failed lookup counts as no.
 */
#include "fulltext/content_indexing.h"

#include <vector>

#include "core/char_case.h"
#include "core/data_dictionary.h"
#include "core/localised_words.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"

namespace ql::fulltext {
namespace {

constexpr int kFieldDocumentType = 5;
constexpr int kFieldApplication = 6;
constexpr int kFieldStatus = 31;
constexpr int kInternalString = 3659;
constexpr int kDocTypeIndexedField = 103;
constexpr int kApplicationIndexedField = 97;

bool SaysYes(std::span<const std::uint8_t> record, int field) {
  const std::string letter = core::GetFieldText(record, field);
  // An empty field counts as no; for a longer text just the first letter is compared.
  return !letter.empty() && core::UpperChar(letter[0]) == core::YesLetter();
}

}  // namespace

bool IsContentIndexed(std::span<const std::uint8_t> profile) {
  const std::string status = core::GetFieldText(profile, kFieldStatus);
  const char internal = core::LocalisedLetter(kInternalString);
  // Without a letter in the string, no document is accepted.
  if (status.empty() || internal == '\0' || core::UpperChar(status[0]) != core::UpperChar(internal))
    return false;
  std::vector<std::uint8_t> type(core::RecordLength(core::kDocTypes), 0);
  if (core::LookupDocType(core::GetFieldText(profile, kFieldDocumentType), type) != 0 ||
      !SaysYes(type, kDocTypeIndexedField))
    return false;
  std::vector<std::uint8_t> application(core::RecordLength(core::kApplicat), 0);
  return core::LookupApplication(core::GetFieldText(profile, kFieldApplication), application) == 0 &&
         SaysYes(application, kApplicationIndexedField);
}

}  // namespace ql::fulltext
