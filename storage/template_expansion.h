// The state of one running expansion, shared by the expansion loop (template_expander.cpp)
// and the codes (template_codes.cpp). Nothing of it outlives the call but the output, the
// closed side file and, without an event, the CurrentDocument copy stored back.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/current_document.h"
#include "storage/template_expander.h"
#include "storage/template_file.h"
#include "storage/template_tokens.h"

namespace ql::storage {

namespace message {
inline constexpr int kIncludeMissing = 512;
inline constexpr int kExportWriteFailed = 513;
inline constexpr int kSpliceTooLong = 554;
inline constexpr int kOutputTooLong = 560;
inline constexpr int kMappedPathTooLong = 627;
inline constexpr int kIncludeInItself = 629;
inline constexpr int kTooManyIncludes = 631;
inline constexpr int kCircularSegments = 632;
inline constexpr int kExportIncludeMissing = 664;
inline constexpr int kSideFileFailed = 695;
inline constexpr int kNoAccessRecord = 703;
inline constexpr int kNoSideFileForList = 704;
inline constexpr int kSingleOpenBracket = 705;
inline constexpr int kSingleCloseBracket = 706;
inline constexpr int kSideFileLeftOpen = 707;
inline constexpr int kEmptyCode = 708;
}  // namespace message

// A directory connected during this expansion, so each location is connected once.
struct ConnectedPathEntry {
  std::uint32_t document = 0;
  std::uint16_t version = 0;
  std::string directory;
};

class TemplateExpansion {
 public:
  TemplateExpansion(const TemplateRequest& request, std::string& output);
  int Run();

  // The pieces the codes use.
  TemplateCallType CallType() const { return request_.callType; }
  bool IsLocation() const { return request_.callType == TemplateCallType::kLocation; }
  int EventCode() const { return request_.eventCode; }
  const TemplateRequest& Request() const { return request_; }
  CurrentDocument& Document() { return document_; }

  // Records a failure (the first one counts) and answers -1.
  int Fail(int messageId);
  int FailWithText(std::string_view text);
  int Result() const { return result_; }
  void SetResult(int result) { result_ = result; }
  void ClearOutput() { output_.clear(); }

  // Appends a code's value: a numeric value shorter than the width is padded with '0' on
  // the left, any other value longer than the width is cut. Goes to the side file while
  // one is open.
  int Append(std::string_view text, bool numeric = false, int width = 0);
  // Puts text in front of the unread rest of the working buffer, to be read next.
  int Splice(std::string_view text);
  // A location segment: as Splice, and a segment ending in a backslash takes the place of a
  // backslash that the rest starts with, so the path gets one there, not two.
  int SpliceSegment(std::string_view text);

  // The DOS build's %WIN: drops the unread text up to the next blank or % @ ^ ~ [ ].
  void SkipWindowsOnlyText();

  // The profile a token's index selects; empty when it is absent (document number 0).
  std::span<const std::uint8_t> Profile(int index) const;
  int EffectiveProfileIndex(int index) const;

  bool SideFileOpen() const { return sideFile_ != nullptr; }
  int OpenSideFile(std::string_view name, bool keepOpen);
  int WriteSideFile(std::string_view text);

  // Location segments: each flagged code may be met once per expansion.
  bool TakeSegmentFlag(int flag);

  std::vector<ConnectedPathEntry>& ConnectedPaths() { return connected_; }
  bool TakeFirstFileCode() {
    const bool first = !firstFileSeen_;
    firstFileSeen_ = true;
    return first;
  }

 private:
  void HandleToken(TemplateToken& token);
  void IncludeFile(const std::string& name);
  void IncludeExportFile(const std::string& name);
  void IncludeEnvironment(const std::string& name);
  // Splices an include's text unless the same include is still being read (it would never
  // end) or the expansion has spliced kMaxIncludes already; `name` names it in the message.
  void SpliceInclude(const std::string& name, std::string_view text);
  void CloseSideFile(int failureMessage);
  void AppendLineEnd();

  const TemplateRequest& request_;
  std::string& output_;
  std::size_t outputLimit_;
  CurrentDocument document_;
  std::string work_;
  std::size_t position_ = 0;
  int result_ = 0;
  std::unique_ptr<TemplateFile> sideFile_;
  std::vector<ConnectedPathEntry> connected_;
  std::bitset<48> segmentFlags_;
  // The includes whose text is still being read: each ends at `end` in the working buffer.
  struct ActiveInclude {
    std::string name;
    std::size_t end;
  };
  std::vector<ActiveInclude> includes_;
  int includeCount_ = 0;
  bool firstFileSeen_ = false;
};

// The value of one code token (template_codes.cpp).
void ExpandTemplateCode(TemplateExpansion& expansion, const TemplateToken& token);

}  // namespace ql::storage
