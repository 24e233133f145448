// Token readers of the two word-processor document kinds (kw_format.h for the header).
//
// Older kind (major version other than 2). From offset 16 a chain of prefix-index blocks of
// 10-byte entries; a block's first entry is its header {u16 type 0xFFFB, u16 entries with the
// header, u16 unused, u32 next block (0 none)}, each further entry {u16 packet type, u32
// packet length, u32 packet offset}. Packet type 1 is the document summary: a zero-terminated
// string, then its text. The text is a byte stream of characters, single-byte codes, fixed-
// length functions (0xC0 to 0xC7) and variable-length groups (0xD0 to 0xFF: subcode, u16
// length, then length bytes), some of which carry embedded text (notes, captions).
//
// Newer kind (major version 2). A packet index of 14-byte entries at the header's index
// offset: entry 0's u16 at bytes 2-3 is the number of entries; entry n {byte flags, byte
// type, u32 skip (type 8) or unused, u32 data size, u32 data offset}. Type 18 packets hold
// the summary as records {u16 record length, 2 bytes, u16 flags (4: skip the record), 2 bytes,
// 16-bit characters}; type 27 names another packet in the u16 at offset 2 of its data. The
// text uses groups whose u16 length counts the whole group (code, subcode, length, data),
// extended characters (0xF0 code set 0xF0), short functions (0xF1 to 0xFF) and hidden
// regions (0xDA groups and 0xF1 codes).
//
// Both readers only read: the newer kind's summary is converted into memory and read from
// there. Embedded text is read as nested regions (region_stream.h); a region whose computed
// length is not positive, or that would pass its group, skips the group instead; packet
// references are followed one level.
#pragma once

#include <cstdint>

#include "fulltext/kw_format.h"
#include "fulltext/text_readers.h"

namespace ql::fulltext {

// FindKwOldText: positions `stream` at the text of an older-kind document (the summary's
// text first, as a region that continues at the document area).
void FindKwOldText(RegionStream& stream, const KwHeader& header, TokenBuffer& token);

// ReadKwOldTokens.
class KwOldTokenReader final : public StreamTokenReader {
 public:
  explicit KwOldTokenReader(RegionStream& stream) : StreamTokenReader(stream) {}

 private:
  bool TakeCharacter(int c, TokenBuffer& token) override { return TakeCode(c, token); }
  bool TakeCode(int c, TokenBuffer& token);
  void PushInGroup(long long length, std::uint32_t skipAfter, std::uint64_t groupEnd,
                   TokenBuffer& token);
  void SkipTo(std::uint64_t position);
};

// The packet index of a newer-kind document.
class KwPacketIndex {
 public:
  KwPacketIndex(ByteFile& file, const KwHeader& header);
  // LocateKwPacket: the position and size of packet n's data when it has the wanted type (0
  // = any; types 8 and 18, and 27 naming another packet); size 0 when absent or empty.
  struct Location {
    std::uint64_t position = 0;
    std::uint32_t size = 0;
  };
  Location Locate(std::uint32_t n, std::uint8_t wantedType) const;
  std::uint32_t count() const { return count_; }

 private:
  Location LocateOnce(std::uint32_t n, std::uint8_t wantedType, bool followReference) const;
  ByteFile& file_;
  std::uint64_t offset_ = 0;
  std::uint32_t count_ = 0;
};

// FindKwNewText: converts the summary packets into memory and pushes them as a region that
// continues at the document area; positions `stream` at the document area.
void FindKwNewText(RegionStream& stream, const KwPacketIndex& index, const KwHeader& header,
                   TokenBuffer& token);

// ReadKwNewTokens.
class KwNewTokenReader final : public StreamTokenReader {
 public:
  KwNewTokenReader(RegionStream& stream, const KwPacketIndex& index)
      : StreamTokenReader(stream), index_(index) {}

 private:
  bool TakeCharacter(int c, TokenBuffer& token) override { return TakeCode(c, token); }
  bool MarkersHidden() const override { return hidden_ > 0; }
  bool TakeCode(int c, TokenBuffer& token);
  // Reads a group's subcode and length; answers the subcode and the group's end.
  bool ReadGroupHead(int& subcode, std::uint64_t& groupEnd, long long& length);
  void SkipTo(std::uint64_t position);
  void PushText(long long length, std::uint64_t groupEnd, TokenBuffer& token);

  const KwPacketIndex& index_;
  int hidden_ = 0;
};

}  // namespace ql::fulltext
