/*
 * Expands one template into the caller's output string. Run reads tokens from a working buffer at
 * a moving position and hands them to HandleToken, which appends text, expands a code or brings in
 * an include. Included text replaces the part already read, so the same loop reads it next and
 * codes inside it are expanded too. Output goes through Append, which diverts it to the side file
 * while one is open. The first failure is kept in result_, which ends the loop, so most return
 * values on the way can be ignored.
 */
#include "storage/template_expander.h"

#include <algorithm>
#include <cstdlib>

#include "core/flavour.h"
#include "core/record_fields.h"
#include "storage/context_items.h"
#include "storage/storage_services.h"
#include "storage/template_expansion.h"

namespace ql::storage {
namespace {

constexpr int kEnvironmentField = 39;  // PROFILES: the operating-system type name

bool IsCommandCallType(TemplateCallType type) {
  return type == TemplateCallType::kCommand || type == TemplateCallType::kAlternateCommand ||
         type == TemplateCallType::kPlainCommand;
}

// Program states in which a command may work on other documents of a launch of several.
bool StateAllowsProfileIndex(int state) {
  switch (state) {
    case 84: case 161: case 153: case 154: case 90: case 87: return true;
    default: return false;
  }
}

// Call types other than the three command ones get the stored block unchanged. For a command, only
// what KeptForCommand retains survives, and the client kind is queried afresh.
CurrentDocument LoadCurrentDocument(TemplateCallType callType) {
  std::uint8_t item[kCurrentDocumentSize] = {};
  Services().GetContextItem(ctx::kLaunchDocInfo, item);
  CurrentDocument stored(item);
  if (!IsCommandCallType(callType)) return stored;
  CurrentDocument kept = stored.KeptForCommand();
  kept.SetWord(current_document::kClientKind,
               static_cast<std::uint16_t>(Services().QueryClientKind(0)));
  return kept;
}

}  // namespace

// The test for size 0 keeps the unsigned subtraction from wrapping to a huge limit. A size of 81
// gives a limit of 80, and 5000 gives 1024.
TemplateExpansion::TemplateExpansion(const TemplateRequest& request, std::string& output)
    : request_(request),
      output_(output),
      outputLimit_(request.outputSize == 0 ? 0 : std::min(kMaxTemplate, request.outputSize - 1)),
      document_(LoadCurrentDocument(request.callType)) {}

int TemplateExpansion::Fail(int messageId) {
  return FailWithText(MessageText(messageId));
}

int TemplateExpansion::FailWithText(std::string_view text) {
  // Only the first failure sets the text and result; later ones, often consequences of it, must
  // not overwrite either.
  if (result_ == 0) {
    Services().SetLastErrorText(text);
    result_ = -1;
  }
  return -1;
}

// A positive width is a minimum for numbers and a maximum for text. With width 3, numeric "7"
// becomes "007" and "1234" stays whole, while text "ABCDE" becomes "ABC" and "A" is not padded.
int TemplateExpansion::Append(std::string_view text, bool numeric, int width) {
  std::string value(text);
  if (width > 0) {
    const auto w = static_cast<std::size_t>(width);
    if (numeric && value.size() < w)
      value.insert(0, w - value.size(), '0');
    else if (!numeric && value.size() > w)
      value.resize(w);
  }
  if (output_.size() + value.size() > kMaxTemplate ||
      (!SideFileOpen() && output_.size() + value.size() > outputLimit_))
    return Fail(message::kOutputTooLong);
  if (SideFileOpen()) return WriteSideFile(value);
  output_ += value;
  return 0;
}

// Puts text in front of the unread rest and restarts at 0. With "ab%Xcd" read up to position 4,
// splicing "Q" leaves "Qcd".
int TemplateExpansion::Splice(std::string_view text) {
  const std::size_t rest = work_.size() - position_;
  if (!text.empty() && rest + text.size() > kMaxTemplate) return Fail(message::kSpliceTooLong);
  work_ = std::string(text) + work_.substr(position_);
  // The read part is dropped: what is still to be read of each include moves with the rest.
  std::erase_if(includes_, [&](const ActiveInclude& a) { return a.end < position_; });
  // Ends are offsets into work_, so they must follow the shift: an end of 10 at position 4 with 5
  // new characters becomes 11. Entries with an end before the position were erased first,
  // otherwise the subtraction would wrap.
  for (ActiveInclude& a : includes_) a.end = a.end - position_ + text.size();
  position_ = 0;
  return 0;
}

void TemplateExpansion::SpliceInclude(const std::string& name, std::string_view text) {
  // Forgetting finished includes first lets a file be included twice in succession. One that ends
  // exactly at the position is kept, so a file whose last token includes itself is still caught.
  std::erase_if(includes_, [&](const ActiveInclude& a) { return a.end < position_; });
  for (const ActiveInclude& a : includes_)
    if (a.name == name) {
      FailWithText(Services().GetString(message::kIncludeInItself) + " " + name);
      return;
    }
  // The counter never goes down here: it counts includes over the whole expansion, not their
  // nesting depth.
  if (++includeCount_ > kMaxIncludes) {
    FailWithText(Services().GetString(message::kTooManyIncludes) + " " + name);
    return;
  }
  // The entry is added after Splice, which would otherwise shift its end a second time.
  if (Splice(text) == 0) includes_.push_back({name, text.size()});
}

// Drops one backslash from the unread rest when the segment already ends with one, so "DATA\"
// before "\X" reads as "DATA\X".
int TemplateExpansion::SpliceSegment(std::string_view text) {
  if (!text.empty() && text.back() == '\\' && position_ < work_.size() &&
      work_[position_] == '\\')
    ++position_;
  return Splice(text);
}

// Stops on the blank or special character without consuming it, so the next token starts there.
void TemplateExpansion::SkipWindowsOnlyText() {
  while (position_ < work_.size() &&
         std::string_view(" %@^~[]").find(work_[position_]) == std::string_view::npos)
    ++position_;
}

// An index that is not allowed falls back to the document at 0 instead of failing. Unlike in
// LoadCurrentDocument, kAlternateCommand does not count as a command here.
int TemplateExpansion::EffectiveProfileIndex(int index) const {
  if (index == 0) return 0;
  const TemplateCallType type = request_.callType;
  if (type != TemplateCallType::kCommand && type != TemplateCallType::kPlainCommand) return 0;
  return StateAllowsProfileIndex(Services().ProgramState()) ? index : 0;
}

// Index 2 starts at byte 1146 and needs 1719 bytes in all. A short span or a zero in field 1 gives
// an empty result, which callers must test for.
std::span<const std::uint8_t> TemplateExpansion::Profile(int index) const {
  const std::size_t at = kProfileRecordSize * static_cast<std::size_t>(EffectiveProfileIndex(index));
  if (request_.profiles.size() < at + kProfileRecordSize) return {};
  std::span<const std::uint8_t> profile = request_.profiles.subspan(at, kProfileRecordSize);
  if (core::GetFieldNumber(profile, 1) == 0) return {};
  return profile;
}

// A second request for the same flag means the segments refer back to each other. The output is
// cleared so that no partial path remains.
bool TemplateExpansion::TakeSegmentFlag(int flag) {
  if (segmentFlags_.test(static_cast<std::size_t>(flag))) {
    Fail(message::kCircularSegments);
    output_.clear();
    return false;
  }
  segmentFlags_.set(static_cast<std::size_t>(flag));
  return true;
}

// The handle reserved here must be given back once: on a failed open, after an immediate close, or
// in CloseSideFile when the file is kept open.
int TemplateExpansion::OpenSideFile(std::string_view name, bool keepOpen) {
  Services().ReserveFileHandle(1);
  std::unique_ptr<TemplateFile> file = Services().OpenTemplateFile(name, TemplateFileMode::kCreate);
  if (file == nullptr) {
    Services().ReserveFileHandle(-1);
    return Fail(message::kSideFileFailed);
  }
  if (keepOpen) {
    sideFile_ = std::move(file);
    return 0;
  }
  const bool closed = file->Close();
  Services().ReserveFileHandle(-1);
  return closed ? 0 : Fail(message::kSideFileFailed);
}

int TemplateExpansion::WriteSideFile(std::string_view text) {
  if (sideFile_ == nullptr || !sideFile_->Write(text)) return Fail(message::kEmptyCode);
  return 0;
}

// Does nothing when no file is open. A failureMessage of 0 closes without reporting an error.
void TemplateExpansion::CloseSideFile(int failureMessage) {
  if (sideFile_ == nullptr) return;
  const bool closed = sideFile_->Close();
  sideFile_.reset();
  Services().ReserveFileHandle(-1);
  if (!closed && failureMessage != 0) Fail(failureMessage);
}

void TemplateExpansion::AppendLineEnd() {
  bool crlf = SideFileOpen();
  if (!crlf) {
    std::span<const std::uint8_t> first = Profile(0);
    crlf = !first.empty() && core::GetFieldText(first, kEnvironmentField) == "DOS";
  }
  Append(crlf ? "\r\n" : "\n");
}

void TemplateExpansion::IncludeExportFile(const std::string& name) {
  if (request_.exportFile == nullptr) return;
  // Text expanded so far must reach the export before the file's content, or the order would be
  // reversed. The file is then copied in blocks without being tokenized, so its codes stay as they
  // are and the template limit does not apply.
  if (!request_.exportFile->Write(output_)) {
    Fail(message::kExportWriteFailed);
    return;
  }
  output_.clear();
  std::unique_ptr<TemplateFile> file = Services().OpenTemplateFile(name, TemplateFileMode::kRead);
  if (file == nullptr) {
    Fail(message::kExportIncludeMissing);
    return;
  }
  char block[512];
  while (std::size_t n = file->Read(block, sizeof block)) {
    if (!request_.exportFile->Write(std::string_view(block, n))) {
      Fail(message::kExportWriteFailed);
      return;
    }
  }
}

void TemplateExpansion::IncludeFile(const std::string& name) {
  std::unique_ptr<TemplateFile> file = Services().OpenTemplateFile(name, TemplateFileMode::kRead);
  if (file == nullptr) {
    const int answer = Services().ProvideIncludeFile(name);
    // The DOS build asks the hook but does not try the open again.
    if (answer == 0 && !core::IsDosBuild())
      file = Services().OpenTemplateFile(name, TemplateFileMode::kRead);
    if (file == nullptr) {
      if (answer == -2) {
        // Set directly, without a message, so the hook's answer reaches the caller of Run.
        result_ = -2;
        return;
      }
      FailWithText(MessageText(message::kIncludeMissing) + ":  " + name + "\n");
      return;
    }
  }
  std::string text(kMaxTemplate, '\0');
  std::size_t got = 0;
  // Read may deliver less than asked for, so reading goes on until it returns 0 or the buffer is
  // full.
  while (got < text.size()) {
    const std::size_t n = file->Read(text.data() + got, text.size() - got);
    if (n == 0) break;
    got += n;
  }
  // Trailing bytes below 27, such as line ends, are stripped, but blanks stay. The unsigned cast
  // keeps bytes from 128 up from counting as negative. A file with nothing left is reported as
  // missing.
  text.resize(got);
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 27) text.pop_back();
  if (text.empty()) {
    FailWithText(MessageText(message::kIncludeMissing) + ": " + name + "\n");
    return;
  }
  SpliceInclude(name, text);
}

void TemplateExpansion::IncludeEnvironment(const std::string& name) {
  // An unset variable adds nothing and is no error. The "%" prefix keeps a variable apart from a
  // file of the same name in the check for circular includes.
  if (const char* value = std::getenv(name.c_str())) SpliceInclude("%" + name, value);
}

// For the special characters other than '%', non-empty token text means the character itself is
// wanted; empty text means its function.
void TemplateExpansion::HandleToken(TemplateToken& token) {
  switch (token.kind) {
    case 0:
      Append(token.text);
      return;
    case '%':
      if (token.text.empty()) {
        Fail(message::kEmptyCode);
        return;
      }
      ExpandTemplateCode(*this, token);
      return;
    case '@':
      if (!token.text.empty()) Append("@");
      return;
    case '[':
      if (!token.text.empty())
        Append("[");
      else
        Fail(message::kSingleOpenBracket);
      return;
    case ']':
      if (!token.text.empty())
        Append("]");
      else if (SideFileOpen())
        CloseSideFile(message::kSideFileFailed);
      else
        Fail(message::kSingleCloseBracket);
      return;
    case '~':
      if (!token.text.empty())
        Append("~");
      else if (request_.callType == TemplateCallType::kExport || SideFileOpen())
        AppendLineEnd();
      return;
    case '^':
      if (!token.text.empty())
        Append("^");
      else if (token.includeIsEnvironment)
        IncludeEnvironment(token.includeName);
      else if (request_.callType == TemplateCallType::kExport)
        IncludeExportFile(token.includeName);
      else
        IncludeFile(token.includeName);
      return;
    default:
      return;
  }
}

int TemplateExpansion::Run() {
  output_.clear();
  if (request_.outputSize == 0) return Fail(message::kEmptyCode);  // no output buffer
  // A copy is needed because Splice rewrites the buffer. Template text beyond 1024 characters is
  // cut off.
  work_.assign(request_.templateText.substr(0, kMaxTemplate));
  position_ = 0;

  TemplateToken token;
  bool previousWasCode = false;
  while (result_ == 0) {
    if (NextTemplateToken(work_, position_, token, request_.callType) != 0) break;
    // In a location path a segment that ends with a backslash and text that starts with
    // one join with a single backslash.
    if (IsLocation() && previousWasCode && !output_.empty() && output_.back() == '\\' &&
        !token.text.empty() && token.text[0] == '\\')
      token.text.erase(0, 1);
    previousWasCode = token.kind == '%';
    HandleToken(token);
  }

  // A side file still open at the end is itself a failure, unless an earlier one is already
  // recorded. Closing it also returns the reserved handle.
  if (SideFileOpen()) {
    if (result_ == 0) Fail(message::kSideFileLeftOpen);
    CloseSideFile(0);
  }
  // Outside events the document block is stored back even when the expansion failed.
  if (request_.eventCode == 0)
    Services().SetContextItem(ctx::kLaunchDocInfo, document_.Bytes());
  return result_;
}

// A new object for each call keeps include counts and segment flags from carrying over.
int ExpandTemplate(const TemplateRequest& request, std::string& output) {
  TemplateExpansion expansion(request, output);
  return expansion.Run();
}

}  // namespace ql::storage
