#include "previewer/display_lines.h"

#include <deque>

#include "previewer/kw_filters.h"

namespace ql::previewer {

namespace {

bool IsWordByte(int b) { return (b >= 32 && b <= 126) || b >= 128; }

int ReadPlainPiece(PreviewDocument& doc, std::string& out) {
  DocumentReader& r = *doc.reader;
  out.clear();
  for (;;) {
    const int b = r.ReadForward();
    if (b < 0) return out.empty() ? -1 : static_cast<int>(out.size());
    if (b == '\t' || b == '\n' || b == '\r' || b == ' ') {
      if (!out.empty()) {
        r.PushBack(b, 1);
        return static_cast<int>(out.size());
      }
      if (b == '\t') out = "    ";
      else if (b == ' ') out = " ";
      else {
        out = "\n";
        if (b == '\r') {
          const int next = r.ReadForward();
          if (next >= 0 && next != '\n') r.PushBack(next, 1);
        }
      }
      return static_cast<int>(out.size());
    }
    if (IsWordByte(b) && b != ' ') {
      out += static_cast<char>(b);
      if (static_cast<int>(out.size()) == kMaxPiece) return kMaxPiece;
    }
  }
}

bool IsKwWordChar(int c, bool translated) {
  return translated || (c >= 32 && c <= 126) || c == 145 || c == 146 || c >= 160;
}

int ReadKwPiece(PreviewDocument& doc, std::string& out) {
  out.clear();
  for (;;) {
    int c;
    bool translated;
    if (doc.pendingChar != 0) {
      c = doc.pendingChar;
      translated = doc.translated;
      doc.pendingChar = 0;
    } else {
      c = ReadKwChar(doc, 1);
      translated = doc.translated;
    }
    if (c < 0) return out.empty() ? -1 : static_cast<int>(out.size());
    if (c == '\t' || c == '\n' || c == ' ') {
      if (!out.empty()) {
        doc.pendingChar = c;
        doc.translated = translated;
        return static_cast<int>(out.size());
      }
      out = c == '\t' ? "    " : c == ' ' ? " " : "\n";
      return static_cast<int>(out.size());
    }
    if (IsKwWordChar(c, translated)) {
      out += static_cast<char>(c);
      if (static_cast<int>(out.size()) == kMaxPiece) return kMaxPiece;
    }
  }
}

// The position of the next piece: plain formats keep it in the reader alone.
ReaderPosition Here(PreviewDocument& doc) {
  if (!doc.IsKw()) doc.current.position = doc.reader->Tell();
  return doc.current;
}

}  // namespace

int ReadPiece(PreviewDocument& doc, std::string& out) {
  return doc.IsKw() ? ReadKwPiece(doc, out) : ReadPlainPiece(doc, out);
}

ReaderPosition ReadLineForward(PreviewDocument& doc, std::string& line, ReaderPosition* end,
                               bool* atEnd) {
  const ReaderPosition start = Here(doc);
  line.clear();
  bool ended = false;
  if (static_cast<std::uint32_t>(start.position) >= doc.textEnd) {
    ended = true;
  } else {
    std::string piece;
    for (;;) {
      const ReaderPosition before = Here(doc);
      const int n = ReadPiece(doc, piece);
      if (n < 0) {
        ended = true;
        break;
      }
      if (piece == "\n") {
        if (line.empty()) line = " ";
        break;
      }
      if (static_cast<int>(line.size()) + n <= kLineChars) {
        line += piece;
        continue;
      }
      // The piece goes to the next line; a word too long for any line is cut.
      SetReaderPosition(doc, before);
      if (!line.empty()) break;
      line = piece.substr(0, kLineChars);
      if (doc.IsKw()) {
        for (int i = 0; i < kLineChars; ++i) ReadKwChar(doc, 1);
      } else {
        ReaderPosition next = before;
        next.position += kLineChars;
        SetReaderPosition(doc, next);
      }
      break;
    }
  }
  const ReaderPosition after = Here(doc);
  if (end) *end = after;
  if (atEnd) *atEnd = ended || static_cast<std::uint32_t>(after.position) >= doc.textEnd;
  return start;
}

namespace {

// The backward scan of ReadLineBackward: characters (the KW formats, through the filter) or
// bytes read backwards, counting line breaks (one right at the start does not count). It
// keeps the line start after the earliest break passed, with the KW hiding counter as it
// was there, so that forward reading can restart from a place where a line begins.
struct BackwardScan {
  explicit BackwardScan(PreviewDocument& d) : doc(d) {}

  // One character back; false at the text start.
  bool Step() {
    const ReaderPosition after = doc.current;
    const int hidingAfter = doc.suppression;
    int c;
    if (doc.IsKw()) {
      c = ReadKwChar(doc, -1);
    } else {
      c = doc.reader->ReadBackward();
      if (c >= 0) --doc.current.position;
    }
    if (c < 0) {
      reachedStart = true;
      return false;
    }
    ++units;
    const bool lineBreak = c == '\n' || (c == '\r' && later != '\n');
    later = c;
    if (lineBreak && !first) {
      ++lineFeeds;
      lineStart = after;
      hidingAtLineStart = hidingAfter;
    }
    first = false;
    return true;
  }
  // Puts the reader back where the scan stopped, to go on scanning.
  void Resume() {
    SetReaderPosition(doc, stoppedAt);
    doc.suppression = hidingAtStop;
    doc.pendingChar = 0;
  }
  void NoteStop() {
    stoppedAt = doc.current;
    hidingAtStop = doc.suppression;
  }

  PreviewDocument& doc;
  ReaderPosition lineStart, stoppedAt;
  int hidingAtLineStart = 0, hidingAtStop = 0;
  int lineFeeds = 0;
  std::int32_t units = 0;
  bool first = true;
  bool reachedStart = false;
  int later = -1;  // the character read just before (later in the text)
};

}  // namespace

ReaderPosition ReadLineBackward(PreviewDocument& doc, int count, ReaderPosition* where) {
  if (count < 1) count = 1;
  const ReaderPosition target = *where;
  const std::int32_t textStart = static_cast<std::int32_t>(doc.textStart);
  std::int32_t guess = target.position - 100 * count;
  if (guess < textStart) guess = textStart;

  SetReaderPosition(doc, target);
  BackwardScan scan(doc);
  while (scan.Step()) {
    if (scan.lineFeeds > count) break;
    if (scan.lineFeeds >= 1 && scan.units > target.position - guess) break;
  }
  if (static_cast<std::uint32_t>(doc.current.position) <= doc.textStart) scan.reachedStart = true;

  // Lines are built forwards from a line start only (the text start, or just after a line
  // break), so that each is wrapped as forward reading wraps it. When too few whole lines lie
  // between that start and the target, the scan goes on to the line break before it.
  std::deque<ReaderPosition> starts;  // the newest count + 1 line starts, oldest first
  for (;;) {
    scan.NoteStop();
    doc.pendingChar = 0;
    if (scan.reachedStart) {
      SetReaderPosition(doc, TopLevelPosition(textStart));
    } else {
      SetReaderPosition(doc, scan.lineStart);
      doc.suppression = scan.hidingAtLineStart;
    }
    starts.clear();
    int found = 0;
    std::string line;
    for (;;) {
      const ReaderPosition at = Here(doc);
      if (at.position >= target.position) break;
      bool ended = false;
      ReaderPosition end;
      const ReaderPosition start = ReadLineForward(doc, line, &end, &ended);
      if (line.empty() || end.position <= start.position) break;
      starts.push_back(start);
      ++found;
      if (static_cast<int>(starts.size()) > count + 1) starts.pop_front();
      if (ended) break;
    }
    if (found >= count || scan.reachedStart) break;
    scan.Resume();
    const int before = scan.lineFeeds;
    while (scan.Step() && scan.lineFeeds == before) {
    }
  }

  ReaderPosition result;
  if (starts.empty()) result = TopLevelPosition(textStart);
  else if (static_cast<int>(starts.size()) >= count) result = starts[starts.size() - static_cast<std::size_t>(count)];
  else result = starts.front();
  SetReaderPosition(doc, result);
  *where = result;
  return result;
}

}  // namespace ql::previewer
