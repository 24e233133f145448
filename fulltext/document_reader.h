// Picks the token reader a document file needs from its first bytes: "II*\0" or "MM\0" is a
// TIFF; the word processor's magic "\xFFKWC" is the older or newer kind (or plain text from
// the document area for another product or file type 22); anything else, or a file shorter
// than 4 bytes, is plain text from offset 0. The file is only read.
#pragma once

#include <memory>

#include "fulltext/document_file.h"
#include "fulltext/indexing_services.h"
#include "fulltext/token_reader.h"

namespace ql::fulltext {

enum class DocumentFormat { kPlainText, kKwOlder, kKwNewer, kTiff };

class DocumentTokenReader final : public TokenReader {
 public:
  enum class OpenResult { kReady, kEncrypted };

  // Recognises the format and positions the reader at the text (the word processor's
  // summary is pushed as a region first). An encrypted word-processor document gives
  // kEncrypted and a reader without words; the caller reports it (message 620) and drops it.
  DocumentTokenReader(ByteFile& file, IndexingServices& services, TokenBuffer& token);
  ~DocumentTokenReader() override;

  OpenResult result() const { return result_; }
  DocumentFormat format() const { return format_; }
  int ReadToken(TokenBuffer& token) override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  OpenResult result_ = OpenResult::kReady;
  DocumentFormat format_ = DocumentFormat::kPlainText;
};

}  // namespace ql::fulltext
