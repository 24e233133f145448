// Opening a document and recognising its format from its first bytes (little-endian):
//
//   KW document          0: FF 'K' 'W' 'C'   4: u32 text start   10: major   11: minor
//                        12: u16 password (not 0: refused); the text runs to the file's end.
//                        Major 2 with minor 0 is the newer generation, anything else the older.
//   Word for Windows 2.x 0: DB   10: u16 flags (0x0100 encrypted: refused)
//                        24: u32 fcMin (text start)   28: u32 fcMac (text end is fcMac - 1)
//   Word for DOS / 1.x   0: u16 BE31  2: u16 0000  4: u16 AB00   14: u32 fcMac; text from 128
//                        to fcMac - 1
//   plain text           anything else: the whole file
//
// A range from a header is trusted only as far as the file goes: its end is cut to the file
// size, and a start beyond the end makes the file plain text, so that no read runs outside it.
#include "previewer/preview_document.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/byte_order.h"
#include "core/file_handle_list.h"
#include "platform/dosfs/dosfs.h"

namespace ql::previewer {

namespace {

constexpr int kCannotOpenDocument = 570;
constexpr int kProtectedDocument = 4010;
constexpr std::uint8_t kKwMagic[4] = {0xFF, 'K', 'W', 'C'};

void CloseHandle(PreviewDocument& doc) {
  if (doc.handle >= 0) {
    core::TouchFileHandle(-core::kReservation);
    dosfs::Close(doc.handle);
  }
  doc.handle = -1;
}

}  // namespace

int OpenDocumentFile(const std::string& dosPath, PreviewDocument& doc) {
  core::TouchFileHandle(core::kReservation);
  doc.handle = dosfs::Open(dosPath, dosfs::kRead, dosfs::Share::kCompatibility);
  if (doc.handle < 0) {
    core::TouchFileHandle(-core::kReservation);
    return kCannotOpenDocument;
  }
  long long length = dosfs::FileLength(doc.handle);
  if (length < 0) length = 0;
  const std::uint32_t size = static_cast<std::uint32_t>(
      std::min<long long>(length, std::numeric_limits<std::int32_t>::max()));

  std::uint8_t head[32] = {};
  long got = 0;
  if (dosfs::Seek(doc.handle, 0, 0) == 0) got = dosfs::Read(doc.handle, head, sizeof head);
  if (got < 0) got = 0;

  std::uint32_t start = 0;
  std::uint32_t end = size;
  DocumentFormat format = DocumentFormat::kPlain;
  if (got >= 4 && std::memcmp(head, kKwMagic, 4) == 0) {
    start = core::GetLe32(head + 4);
    format = head[10] == 2 && head[11] == 0 ? DocumentFormat::kKw6 : DocumentFormat::kKw5;
    if (core::GetLe16(head + 12) != 0) {
      CloseHandle(doc);
      return kProtectedDocument;
    }
  } else if (got >= 8 && head[0] == 0xDB) {
    format = DocumentFormat::kWinWord2;
    if (core::GetLe16(head + 10) & 0x0100) {
      CloseHandle(doc);
      return kProtectedDocument;
    }
    start = core::GetLe32(head + 24);
    end = core::GetLe32(head + 28) - 1;
  } else if (got >= 8 && core::GetLe16(head) == 0xBE31 && core::GetLe16(head + 2) == 0 &&
             core::GetLe16(head + 4) == 0xAB00) {
    format = DocumentFormat::kWord1;
    start = 128;
    end = core::GetLe32(head + 14) - 1;
  }
  if (end > size) end = size;
  if (start > end) {
    format = DocumentFormat::kPlain;
    start = 0;
    end = size;
  }

  doc.format = format;
  doc.textStart = start;
  doc.textEnd = end;
  doc.reader = std::make_unique<DocumentReader>(doc.handle, static_cast<std::int32_t>(start),
                                                static_cast<std::int32_t>(end));
  doc.pendingChar = 0;
  doc.translated = false;
  doc.suppression = 0;
  SetReaderPosition(doc, TopLevelPosition(static_cast<std::int32_t>(start)));
  return 0;
}

void CloseDocumentFile(PreviewDocument& doc) {
  doc.reader.reset();
  CloseHandle(doc);
}

ReaderPosition TopLevelPosition(std::int32_t position) {
  ReaderPosition p;
  p.position = position;
  return p;
}

std::int32_t SetReaderPosition(PreviewDocument& doc, const ReaderPosition& where) {
  doc.current = where;
  doc.pendingChar = 0;
  if (doc.reader) {
    doc.reader->Seek(where.position);
    doc.current.position = doc.reader->Tell();
  }
  return doc.current.position;
}

namespace {

void SeekRaw(PreviewDocument& doc, std::int32_t position) {
  doc.reader->Seek(position);
  doc.current.position = doc.reader->Tell();
}

}  // namespace

RegionByte ReadRegionByte(PreviewDocument& doc, int direction) {
  ReaderPosition& at = doc.current;
  if (at.depth > 0) {
    RegionSlot& slot = at.slots[static_cast<std::size_t>(at.depth)];
    if (direction > 0 && slot.place <= 0) {
      const int exit = slot.exit;
      SeekRaw(doc, at.position + slot.trailer);
      --at.depth;
      return RegionByte{exit, true};
    }
    if (direction < 0 && slot.place >= slot.textLength) {
      const int entry = slot.entry;
      SeekRaw(doc, at.position - slot.toText);
      --at.depth;
      return RegionByte{entry, true};
    }
  }
  const int b = direction > 0 ? doc.reader->ReadForward() : doc.reader->ReadBackward();
  if (b < 0) return RegionByte{};
  at.position += direction;
  if (at.depth > 0) at.slots[static_cast<std::size_t>(at.depth)].place -= direction;
  return RegionByte{b, false};
}

void SkipRegionBytes(PreviewDocument& doc, std::int32_t n, int direction) {
  if (n <= 0) return;
  ReaderPosition& at = doc.current;
  if (at.depth > 0) {
    // A skip never leaves the region it starts in.
    const RegionSlot& slot = at.slots[static_cast<std::size_t>(at.depth)];
    const std::int32_t room = direction > 0 ? slot.place : slot.textLength - slot.place;
    n = std::max<std::int32_t>(0, std::min(n, room));
  }
  const std::int32_t before = at.position;
  SeekRaw(doc, at.position + n * direction);
  const std::int32_t moved = (at.position - before) * direction;
  if (at.depth > 0) at.slots[static_cast<std::size_t>(at.depth)].place -= moved * direction;
}

bool EnterRegion(PreviewDocument& doc, int direction, std::int32_t toText, std::int32_t textLength,
                 int entry, int exit) {
  ReaderPosition& at = doc.current;
  if (at.depth >= ReaderPosition::kMaxDepth || textLength < 0 || toText < 0) return false;
  RegionSlot& outer = at.slots[static_cast<std::size_t>(at.depth)];
  RegionSlot inner;
  inner.toText = toText;
  inner.textLength = textLength;
  inner.trailer = 4;
  inner.entry = static_cast<std::int16_t>(entry);
  inner.exit = static_cast<std::int16_t>(exit);
  // The enclosing region counts the whole inner text and what is skipped on leaving it.
  if (direction > 0) {
    inner.place = textLength;
    if (at.depth > 0) outer.place -= textLength + inner.trailer;
  } else {
    inner.place = 0;
    if (at.depth > 0) outer.place += textLength + toText;
  }
  ++at.depth;
  at.slots[static_cast<std::size_t>(at.depth)] = inner;
  return true;
}

}  // namespace ql::previewer
