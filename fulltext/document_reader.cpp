/*
 * Chooses one token reader while constructing and hands each ReadToken call to it. The tests run
 * from TIFF through encrypted to the word processor kinds, with plain text for the rest; except
 * for TIFF and encrypted files, the reader draws on a RegionStream over the file.
 */
#include "fulltext/document_reader.h"

#include "fulltext/kw_readers.h"
#include "fulltext/region_stream.h"
#include "fulltext/text_readers.h"
#include "fulltext/tiff_reader.h"

namespace ql::fulltext {

// Members are destroyed in reverse order, so the reader goes before the index and stream it was
// built on.
struct DocumentTokenReader::Parts {
  std::unique_ptr<RegionStream> stream;
  std::unique_ptr<KwPacketIndex> index;
  std::unique_ptr<TokenReader> reader;
};

DocumentTokenReader::DocumentTokenReader(ByteFile& file, IndexingServices& services,
                                         TokenBuffer& token)
    : parts_(std::make_unique<Parts>()) {
  std::uint8_t first[4] = {};
  const bool four = file.ReadAt(0, first, 4) == 4;
  TiffByteOrder order;
  if (four && DetectTiff(first, order)) {
    format_ = DocumentFormat::kTiff;
    parts_->reader = std::make_unique<TiffTokenReader>(file, order);
    return;
  }
  const auto header = four ? ReadKwHeader(file) : std::nullopt;
  if (header && header->IsEncrypted()) {
    result_ = OpenResult::kEncrypted;
    format_ = header->IsNewerKind() ? DocumentFormat::kKwNewer : DocumentFormat::kKwOlder;
    return;
  }
  parts_->stream = std::make_unique<RegionStream>(file, services, 0);
  RegionStream& stream = *parts_->stream;
  if (!header) {
    parts_->reader = std::make_unique<TextFileTokenReader>(stream);
  } else if (header->IsPlainText()) {
    // The header's offset comes from the file and is capped at its size.
    stream.Seek(std::min<std::uint64_t>(header->documentArea, file.Size()));
    parts_->reader = std::make_unique<TextFileTokenReader>(stream);
  } else if (header->IsNewerKind()) {
    format_ = DocumentFormat::kKwNewer;
    parts_->index = std::make_unique<KwPacketIndex>(file, *header);
    FindKwNewText(stream, *parts_->index, *header, token);
    parts_->reader = std::make_unique<KwNewTokenReader>(stream, *parts_->index);
  } else {
    format_ = DocumentFormat::kKwOlder;
    FindKwOldText(stream, *header, token);
    parts_->reader = std::make_unique<KwOldTokenReader>(stream);
  }
}

// Defined here, where Parts is complete, as unique_ptr needs that to delete it.
DocumentTokenReader::~DocumentTokenReader() = default;

int DocumentTokenReader::ReadToken(TokenBuffer& token) {
  // An encrypted document has no reader and so ends at the first call.
  if (!parts_->reader) return kEndOfSource;
  return parts_->reader->ReadToken(token);
}

}  // namespace ql::fulltext
