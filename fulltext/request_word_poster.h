// The WordPoster of the client side: each word of the current document goes out as one
// opcode 19 through the connection (PostWordSet), or, in the rebuild tool, into the bulk
// collector; under program 17 each post that succeeded is tracked in the running word list.
// Word texts of old word lists are read from WORDS by record number.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fulltext/indexing_services.h"
#include "fulltext/word_tree.h"

namespace ql::fulltext {

class RequestWordPoster final : public WordPoster {
 public:
  RequestWordPoster(IndexingServices& services, std::uint32_t document)
      : services_(services), document_(document) {}
  std::uint32_t PostWord(std::string_view word, std::uint32_t recordNumber, bool removal) override;
  std::optional<std::string> ReadWordText(std::uint32_t recordNumber) override;
  // From the session's memory of the answers (word_record_memory.h).
  std::uint32_t KnownRecord(std::string_view word) override;
  void SetDocument(std::uint32_t document) { document_ = document; }
  std::uint32_t document() const { return document_; }
  // The status of the last post (0 when it did not fail). A post's record number tells
  // nothing of its success: a removal that empties a word answers 0.
  int lastFailure() const { return lastFailure_; }
  // Whether any post since the poster was made failed.
  bool anyFailure() const { return anyFailure_; }

 private:
  IndexingServices& services_;
  std::uint32_t document_;
  int lastFailure_ = 0;
  bool anyFailure_ = false;
};

// Sends one opcode 19 (PostWordSet) and keeps the record number it answers for the word in
// the session's memory (an answer of 0, or a failure, forgets the word). The status.
int PostWordRemembering(std::span<std::uint8_t, 26> node, std::span<const std::uint8_t> set);

// The indexing services over the session's loaded lists (stop words, numeric rule); errors
// in an error box.
class SessionIndexingServices : public BoxIndexingServices {
 public:
  bool IsStopWord(std::string_view token) const override;
  int NumericRule() const override;
};

}  // namespace ql::fulltext
