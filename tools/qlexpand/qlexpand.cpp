// qlexpand: expands one template for one document of a dataset, the test driver of the
// template language.
//
//   qlexpand [--call-type=N] DIR:ID DOCNUM TEMPLATE
//
// DIR:ID is the connection string of a local dataset, DOCNUM the document whose profile
// (and application) the template sees, N the call type (default -6, a plain application
// command: no document event, no location connect; 4 is a location path, 2 an export text).
// The expansion goes to standard output followed by a line feed; a failure's message to
// standard error. The template is UTF-8 on the command line and the expansion UTF-8 on
// standard output; inside, both are in the Windows character set. A template longer than
// the language's 1024 characters is cut there, with a warning on standard error. Exit code
// 0, 1 when the dataset, the document or the expansion failed, 2 on bad usage. The string
// files are taken from quilsys.ctx beside the program when it is there.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/client_requests.h"
#include "core/connection.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/key_builder.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "storage/template_expander.h"
#include "tools/toolsupport/host_text.h"
#include "tools/toolsupport/tool_messages.h"

namespace ql::storage {
namespace {

constexpr int kProfileApplicationField = 6;

int Usage(bool asked = false) {
  return tools::PrintUsage(
      "usage: qlexpand [--call-type=N] DIR:ID DOCNUM TEMPLATE\n"
      "  expands TEMPLATE for document DOCNUM of the dataset DIR with database id ID;\n"
      "  N: -6 a plain command (the default), 1, 3 or 5 integration commands, 2 an export\n"
      "  text, 4 a document location path\n",
      asked);
}

int Fail(const std::string& what) { return tools::PrintFailure(what); }

// The command line in the Windows character set; nullopt after naming what cannot be held.
std::optional<std::string> ArgumentText(const char* argument) {
  std::string why;
  std::optional<std::string> ansi = tools::Utf8ToAnsi(argument, &why);
  if (!ansi) Fail(std::string(argument) + ": " + why);
  return ansi;
}

bool ParseCallType(std::string_view text, TemplateCallType& type) {
  const std::string value(text);
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || *end != '\0') return false;
  switch (n) {
    case 1: case 2: case 3: case 4: case 5: case -6:
      type = static_cast<TemplateCallType>(n);
      return true;
    default:
      return false;
  }
}

int ReadProfile(std::uint32_t document, std::vector<std::uint8_t>& profile) {
  std::vector<std::uint8_t> search(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(search, 1, document);
  std::uint8_t key[core::kKeyBufferSize] = {};
  if (core::BuildKey(core::kProfiles, 1, key, search) < 0) return -1;
  return core::FindRecord(core::kProfiles, 1, key, profile);
}

int Run(int argc, char** argv) {
  if (tools::AsksForHelp(argc, argv)) return Usage(true);
  TemplateCallType callType = TemplateCallType::kPlainCommand;
  int at = 1;
  if (at < argc && std::string_view(argv[at]).starts_with("--call-type=")) {
    if (!ParseCallType(std::string_view(argv[at]).substr(12), callType)) return Usage();
    ++at;
  }
  if (argc - at != 3) return Usage();
  const std::optional<std::string> connectText = ArgumentText(argv[at]);
  const std::optional<std::string> templateArgument = ArgumentText(argv[at + 2]);
  if (!connectText || !templateArgument) return 1;
  const std::string& connect = *connectText;
  char* end = nullptr;
  const unsigned long document = std::strtoul(argv[at + 1], &end, 10);
  if (end == argv[at + 1] || *end != '\0' || document == 0 || document > 99999999)
    return Usage();
  const std::string& templateText = *templateArgument;
  if (templateText.size() > kMaxTemplate)
    std::fprintf(stderr, "qlexpand: warning: the template has %zu characters; only the first %zu are expanded\n",
                 templateText.size(), kMaxTemplate);

  tools::OpenStringFilesBesideTool();
  const std::size_t limit = core::ContextItemSize(core::kCtxConnectString) - 1;
  if (connect.size() > limit)
    return Fail("the connection string " + connect + " is longer than " + std::to_string(limit) +
                " characters");
  core::SetContextText(core::kCtxConnectString, connect);
  if (core::open_connection() != 0) return Fail("cannot open " + connect);

  std::vector<std::uint8_t> profile(core::RecordLength(core::kProfiles), 0);
  if (ReadProfile(static_cast<std::uint32_t>(document), profile) != 0) {
    core::close_connection();
    return Fail("no document " + std::to_string(document) + " in " + connect);
  }
  std::vector<std::uint8_t> application(core::RecordLength(core::kApplicat), 0);
  const std::string code = core::GetFieldText(profile, kProfileApplicationField);
  const bool hasApplication = !code.empty() && core::LookupApplication(code, application) == 0;

  TemplateRequest request;
  request.templateText = templateText;
  request.profiles = profile;
  if (hasApplication) request.application = application;
  request.callType = callType;
  std::string sideFile;
  request.sideFileName = &sideFile;
  std::string output;
  const int result = ExpandTemplate(request, output);
  core::close_connection();
  if (result != 0) return Fail(std::to_string(result) + ": " + core::LastErrorText());
  const std::string shown = tools::AnsiToUtf8(output);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace
}  // namespace ql::storage

int main(int argc, char** argv) {
  ql::tools::SetToolName("qlexpand");
  ql::core::SetFlavour(ql::core::BuildKind::Windows);
  std::vector<std::uint8_t> image(ql::core::ContextSize(), 0);
  ql::core::CreateContext(image);
  return ql::core::RunWithRecoveryPoint([&] { return ql::storage::Run(argc, argv); });
}
