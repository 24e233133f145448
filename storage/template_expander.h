// ExpandTemplate: every text the system builds from document data (application command
// lines, export texts, document location paths) is a template of at most 1024 characters
// expanded here. The language is in template_tokens.h, the codes in template_codes.cpp.
//
// One expansion works on its own 1024-character working buffer, into which include files,
// environment values and location segments are spliced so that they are read next; the
// output is bounded by 1024 characters and the caller's size. Failures answer -1 with the
// message text in LastErrorText (or the include hook's own answer) and leave the output as
// far as it was expanded. Expanded texts may carry a connect text or integration result:
// they are never logged or shown here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "storage/template_tokens.h"

namespace ql::storage {

inline constexpr std::size_t kMaxTemplate = 1024;
// Includes one expansion may splice in; one more fails (the includes would not end), as
// does an include met again while its own text is still being read.
inline constexpr int kMaxIncludes = 32;
inline constexpr std::size_t kProfileRecordSize = 573;
inline constexpr std::size_t kEventTextLength = 131;

// Given with copy and move events: two directory and file pairs and which pair %P/%F and
// %PD/%FD take (1, -1 or 0).
struct EventArguments {
  std::string firstDirectory;
  std::string firstFile;
  std::string secondDirectory;
  std::string secondFile;
  int direction = 0;
};

// The export file of call type 2 (an include copies a file into it).
class TemplateExportSink {
 public:
  virtual ~TemplateExportSink() = default;
  virtual bool Write(std::string_view text) = 0;
};

struct TemplateRequest {
  std::string_view templateText;
  // Size of the caller's buffer, terminator included: the output holds at most size - 1.
  std::size_t outputSize = kMaxTemplate + 1;
  // Up to ten ProfileRecords one after the other; element 0 is the document.
  std::span<const std::uint8_t> profiles;
  // The ApplicationRecord of the document's application, or empty.
  std::span<const std::uint8_t> application;
  TemplateCallType callType = TemplateCallType::kCommand;
  // Receives the side-file name of %R / %R[ when given.
  std::string* sideFileName = nullptr;
  int eventCode = 0;  // IntegrationEvent, 0 none
  TemplateExportSink* exportFile = nullptr;
  const EventArguments* arguments = nullptr;
};

// 0, -1 with the message in LastErrorText, or the include hook's non-zero answer.
int ExpandTemplate(const TemplateRequest& request, std::string& output);

}  // namespace ql::storage
