/*
 * Builds a document's directory or file name from a template and the document's profile. The
 * application record that the profile names is looked up first, because both the template
 * expansion and the default extension draw on it. The expanded text then runs on two tracks: a
 * copy shaped for the workstation is only checked, while the expanded text itself gains the
 * separator or extension and is returned. Each failure leaves the caller's text empty.
 */
#include "storage/document_path.h"

#include <optional>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "storage/name_checks.h"
#include "storage/os_types.h"
#include "storage/path_map.h"
#include "storage/storage_services.h"
#include "storage/template_expander.h"

namespace ql::storage {
namespace {

constexpr int kApplicationField = 6, kEnvironmentField = 39;
constexpr int kAppCodeField = 87, kAppExtensionField = 91;
constexpr int kBadFileNameMessage = 550, kTemplateTooLongMessage = 554,
              kOutputTooLongMessage = 560, kBadPathMessage = 667;
// A directory of 78 characters still gets a separator and grows to 79; one of 79 or more is left
// as it is.
constexpr std::size_t kLongestDirectoryForSeparator = 78;

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The search record is zero except for the trimmed code. A blank code and a failed lookup both
// give nullopt, which is no error to the caller: the template is then expanded without an
// application and no extension is added.
std::optional<std::vector<std::uint8_t>> ApplicationOf(std::span<const std::uint8_t> profile) {
  const std::string code = Trimmed(core::GetFieldText(profile, kApplicationField));
  if (code.empty()) return std::nullopt;
  std::vector<std::uint8_t> search(core::RecordLength(core::kApplicat), 0);
  std::vector<std::uint8_t> record(search.size(), 0);
  core::PutFieldText(search, kAppCodeField, code);
  if (Services().FindRecordByKey(core::kApplicat, 1, search, record) != 0) return std::nullopt;
  return record;
}

int FailWith(int messageId, std::string& out) {
  Services().SetLastErrorText(Services().GetString(messageId));
  out.clear();
  return -1;
}

// Only a dot after the last backslash starts an extension: with "DOC", "C:\A.B\FILE" becomes
// "C:\A.B\FILE.DOC" and "FILE.TXT" becomes "FILE.DOC".
void ApplyDefaultExtension(std::string& name, const std::string& extension) {
  const std::size_t slash = name.find_last_of('\\');
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    name.resize(dot);
  name += "." + extension;
}

}  // namespace

int BuildDocumentPath(std::string_view templateText, std::string& out, std::size_t size,
                      std::span<const std::uint8_t> profile, bool directory) {
  std::optional<std::vector<std::uint8_t>> application = ApplicationOf(profile);
  std::string extension;
  if (application) extension = Trimmed(core::GetFieldText(*application, kAppExtensionField));

  TemplateRequest request;
  request.templateText = templateText;
  request.outputSize = size;
  // Bytes beyond one profile record are cut off, so the expander never sees them.
  request.profiles = profile.subspan(0, std::min(profile.size(), kProfileRecordSize));
  if (application) request.application = *application;
  request.callType = TemplateCallType::kLocation;
  std::string expanded;
  if (const int result = ExpandTemplate(request, expanded); result != 0) {
    // The cause is recognised by comparing message texts, so this must run before anything else
    // sets the last error.
    if (!directory &&
        Services().LastErrorText() == Services().GetString(kTemplateTooLongMessage))
      Services().SetLastErrorText(Services().GetString(kBadFileNameMessage));
    out.clear();
    return result;
  }

  // The check sees the path as this workstation would; the stored text stays unmapped.
  std::string shown;
  if (directory) {
    if (MapDocumentPath(expanded, shown) != 0) {
      out.clear();
      return -1;
    }
  } else {
    ApplyPathCase(expanded, shown);
  }
  const int osType = OsTypeOfEnvironment(core::GetFieldText(profile, kEnvironmentField));
  // The extension is passed separately because it is not yet part of the checked name.
  if (CheckFileName(shown, osType, directory, extension) != 0) return FailWith(kBadPathMessage, out);

  if (directory) {
    const char separator = OsType(osType)->separator;
    // The empty test must precede back(), which needs at least one character.
    if (separator != '\0' &&
        (expanded.empty() ||
         (expanded.size() <= kLongestDirectoryForSeparator && expanded.back() != separator)))
      expanded.push_back(separator);
  } else if (!extension.empty()) {
    ApplyDefaultExtension(expanded, extension);
  }
  // Cutting the added separator or extension would name another file.
  if (size == 0 || expanded.size() > size - 1) return FailWith(kOutputTooLongMessage, out);
  // The size counts the terminator: 80 admits 79 characters. Zero is tested first because size - 1
  // would wrap.
  out = std::move(expanded);
  return 0;
}

}  // namespace ql::storage
