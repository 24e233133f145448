#include "fulltext/document_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "fulltext/kw_readers.h"
#include "fulltext/tests/fulltext_test_support.h"
#include "fulltext/tiff_reader.h"

namespace ql::fulltext {
namespace {

using testing::AllTokens;
using testing::FakeServices;
using Tokens = std::vector<std::string>;

// A byte image built field by field in one byte order.
class Image {
 public:
  explicit Image(bool bigEndian = false) : big_(bigEndian) {}
  Image& u8(unsigned v) { b_.push_back(static_cast<std::uint8_t>(v)); return *this; }
  Image& u16(unsigned v) {
    return big_ ? u8(v >> 8).u8(v) : u8(v).u8(v >> 8);
  }
  Image& u32(std::uint32_t v) {
    return big_ ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16);
  }
  Image& str(const std::string& s) {
    for (char c : s) u8(static_cast<std::uint8_t>(c));
    return *this;
  }
  Image& zeros(std::size_t n) { b_.resize(b_.size() + n, 0); return *this; }
  Image& bytes(std::initializer_list<unsigned> list) {
    for (unsigned v : list) u8(v);
    return *this;
  }
  // Overwrites a u16 / u32 at an earlier offset (little-endian or big-endian as built).
  void put32(std::size_t at, std::uint32_t v) {
    Image tmp(big_);
    tmp.u32(v);
    std::copy(tmp.b_.begin(), tmp.b_.end(), b_.begin() + static_cast<long>(at));
  }
  void put8(std::size_t at, unsigned v) { b_[at] = static_cast<std::uint8_t>(v); }
  void put16(std::size_t at, unsigned v) {
    Image tmp(big_);
    tmp.u16(v);
    std::copy(tmp.b_.begin(), tmp.b_.end(), b_.begin() + static_cast<long>(at));
  }
  std::size_t size() const { return b_.size(); }
  const std::vector<std::uint8_t>& data() const { return b_; }

 private:
  bool big_;
  std::vector<std::uint8_t> b_;
};

class DocumentReaders : public ::testing::Test {
 protected:
  void SetUp() override { testing::LoadTestIndexChars(); }

  Tokens Read(const std::string& name, const Image& image,
              DocumentTokenReader::OpenResult expected = DocumentTokenReader::OpenResult::kReady) {
    const std::string path = drive.Write(name, image.data());
    DocumentFile file;
    EXPECT_TRUE(file.Open(path));
    TokenBuffer token;
    DocumentTokenReader reader(file, services, token);
    EXPECT_EQ(reader.result(), expected);
    format = reader.format();
    Tokens out = AllTokens(reader);
    // Readers never write: the file is what the test wrote.
    EXPECT_EQ(drive.Read(name), image.data());
    return out;
  }

  testing::TempDrive drive;
  FakeServices services;
  DocumentFormat format = DocumentFormat::kPlainText;
};

// An older-kind document: a summary packet, then a body with attribute codes, a note inside
// a word, fixed-length functions, an extended character and an unknown code.
Image OlderKindDocument(std::uint16_t key = 0) {
  Image f;
  f.bytes({0xFF, 'K', 'W', 'C'}).u32(0).u8(1).u8(0).u8(1).u8(0).u16(key).u16(0);
  // Prefix index at 16: the block header and one entry for the summary packet.
  f.u16(0xFFFB).u16(2).u16(0).u32(0);
  const std::size_t entry = f.size();
  f.u16(1).u32(0).u32(0);
  const std::size_t packet = f.size();
  f.str("title").u8(0).str("summary words").zeros(15);
  const std::size_t area = f.size();
  f.put32(entry + 2, static_cast<std::uint32_t>(area - packet));
  f.put32(entry + 6, static_cast<std::uint32_t>(packet));
  f.put32(4, static_cast<std::uint32_t>(area));
  f.str("alpha be").bytes({0xC3, 0x11, 0x22}).str("ta ");
  // A note inside the word "footer": D4, subcode 4, length, 2 bytes, text, 4 bytes.
  f.str("foo").bytes({0xD4, 0x04}).u16(15).zeros(2).str("note text").zeros(4).str("ter ");
  f.str("gamma").bytes({0xC1}).zeros(8).str("delta ");
  f.str("caf").bytes({0xC0, 41, 1, 0xC0}).str(" ");
  f.str("un").bytes({0xC8}).str("known ");
  // A group whose region would be negative is skipped whole.
  f.bytes({0xD9, 0x02}).u16(4).str("abcd");
  f.str("%%7%%seven");
  return f;
}

TEST_F(DocumentReaders, OlderKindGivesSummaryThenBody) {
  EXPECT_EQ(Read("old.kw", OlderKindDocument()),
            (Tokens{"SUMMARY/1", "WORDS/1", "ALPHA/1", "BETA/1", "NOTE/1", "TEXT/1", "FOOTER/1",
                    "GAMMA/1", "DELTA/1", "CAFE/1", "UNKNOWN/1", "SEVEN/7"}));
  EXPECT_EQ(format, DocumentFormat::kKwOlder);
  EXPECT_EQ(services.errors, (std::vector<std::string>{"message 626 200"}));
}

TEST_F(DocumentReaders, EncryptedDocumentsGiveNoWords) {
  EXPECT_TRUE(Read("secret.kw", OlderKindDocument(0x1234),
                   DocumentTokenReader::OpenResult::kEncrypted).empty());
}

TEST_F(DocumentReaders, OtherProductsAndFileType22AreReadAsPlainText) {
  Image f;
  f.bytes({0xFF, 'K', 'W', 'C'}).u32(20).u8(1).u8(22).u8(1).u8(0).u16(0).u16(0).str("xxxxplain text");
  EXPECT_EQ(Read("plain.kw", f), (Tokens{"PLAIN/1", "TEXT/1"}));
  Image short3;
  short3.str("ab");
  EXPECT_EQ(Read("short.txt", short3), (Tokens{"AB/1"}));
}

// A newer-kind document: a summary packet with a hidden record and an extended character, a
// reference packet naming a skip packet, and a body with hidden regions, an embedded text
// group, a packet reference group and small character codes.
Image NewerKindDocument() {
  Image f;
  f.bytes({0xFF, 'K', 'W', 'C'}).u32(0).u8(1).u8(0).u8(2).u8(0).u16(0).u16(16);
  // Packet index at 16: header and entries 1 to 4.
  f.u8(0).u8(0).u16(5).zeros(10);
  const std::size_t entries = f.size();
  f.zeros(4 * 14);
  auto entry = [&](int n, unsigned type, std::uint32_t skip, std::uint32_t size, std::uint32_t at) {
    const std::size_t e = entries + static_cast<std::size_t>(n - 1) * 14;
    f.put8(e + 1, type);
    f.put32(e + 2, skip);
    f.put32(e + 6, size);
    f.put32(e + 10, at);
  };
  // Packet 1: the summary. Records: visible "Summary caf" + extended e-acute, hidden "secret".
  const std::size_t summary = f.size();
  auto record = [&](const std::vector<std::pair<unsigned, unsigned>>& chars, unsigned flags) {
    f.u16(static_cast<unsigned>(8 + 2 * chars.size())).u16(0).u16(flags).u16(0);
    for (auto [low, high] : chars) f.u8(low).u8(high);
  };
  std::vector<std::pair<unsigned, unsigned>> visible;
  for (char c : std::string("Summary caf")) visible.emplace_back(static_cast<unsigned char>(c), 0);
  visible.emplace_back(41, 1);  // set 1, code 41: e-acute
  record(visible, 0);
  std::vector<std::pair<unsigned, unsigned>> hidden;
  for (char c : std::string(" secret")) hidden.emplace_back(static_cast<unsigned char>(c), 0);
  record(hidden, 4);
  entry(1, 18, 0, static_cast<std::uint32_t>(f.size() - summary), static_cast<std::uint32_t>(summary));
  // Packet 2 refers to packet 3; packet 3 skips two bytes of its data.
  const std::size_t reference = f.size();
  f.u16(0).u16(3);
  entry(2, 27, 0, 4, static_cast<std::uint32_t>(reference));
  const std::size_t skipped = f.size();
  f.str("xxpacket.words");
  entry(3, 8, 2, 14, static_cast<std::uint32_t>(skipped));
  // Packet 4 refers to packet 2, a second level of reference: not followed.
  const std::size_t second = f.size();
  f.u16(0).u16(2);
  entry(4, 27, 0, 4, static_cast<std::uint32_t>(second));

  const std::size_t area = f.size();
  f.put32(4, static_cast<std::uint32_t>(area));
  f.str("body.");
  f.bytes({0xDA, 0x00}).u16(4).str("hidden.").bytes({0xDA, 0x01}).u16(4);
  f.str("visible.");
  f.bytes({0xF1, 0x00, 0, 0, 0}).str("gone.").bytes({0xF1, 0x01, 0, 0, 0});
  f.str("after.");
  // An embedded text group: D4, subcode 29, length, text, 4 trailing bytes.
  f.bytes({0xD4, 29}).u16(8 + 10).str("embedded.x").zeros(4);
  // A packet reference group: DF, subcode 0, length, 1 byte, count, packet numbers.
  f.bytes({0xDF, 0x00}).u16(4 + 1 + 1 + 4).u8(0).u8(2).u16(2).u16(4);
  f.str(".r").u8(0x0F).str("sum.");
  f.bytes({0xE0, 0x00}).u16(6).str("zz").str("end");
  return f;
}

TEST_F(DocumentReaders, NewerKindGivesSummaryThenBodyWithoutHiddenText) {
  EXPECT_EQ(Read("new.kw", NewerKindDocument()),
            (Tokens{"SUMMARY/1", "CAFE/1", "BODY/1", "VISIBLE/1", "AFTER/1", "EMBEDDED/1", "X/1",
                    "PACKET/1", "WORDS/1", "RESUM/1", "END/1"}));
  EXPECT_EQ(format, DocumentFormat::kKwNewer);
}

TEST_F(DocumentReaders, NewerKindPacketsAreLocatedWithinTheFile) {
  const Image f = NewerKindDocument();
  MemoryFile file(f.data());
  const auto header = ReadKwHeader(file);
  ASSERT_TRUE(header);
  KwPacketIndex index(file, *header);
  EXPECT_EQ(index.count(), 5u);
  EXPECT_EQ(index.Locate(2, 0).size, 12u);  // through the reference to packet 3
  EXPECT_EQ(index.Locate(4, 0).size, 0u);   // a reference to a reference
  EXPECT_EQ(index.Locate(1, 8).size, 0u);   // another type than the one wanted
  EXPECT_EQ(index.Locate(0, 0).size, 0u);
  EXPECT_EQ(index.Locate(9, 0).size, 0u);
}

TEST_F(DocumentReaders, APacketThatIncludesItselfEnds) {
  // Packet 1 holds a word and a group that names packet 1 255 times; the body names it too.
  Image f;
  f.bytes({0xFF, 'K', 'W', 'C'}).u32(0).u8(1).u8(0).u8(2).u8(0).u16(0).u16(16);
  f.u8(0).u8(0).u16(2).zeros(10);
  const std::size_t entry = f.size();
  f.zeros(14);
  const std::size_t packet = f.size();
  f.str("loop.").bytes({0xDF, 0x00}).u16(4 + 2 + 2 * 255).u8(0).u8(255);
  for (int i = 0; i < 255; ++i) f.u16(1);
  f.put8(entry + 1, 8);
  f.put32(entry + 6, static_cast<std::uint32_t>(f.size() - packet));
  f.put32(entry + 10, static_cast<std::uint32_t>(packet));
  f.put32(4, static_cast<std::uint32_t>(f.size()));
  f.bytes({0xDF, 0x00}).u16(4 + 2 + 2).u8(0).u8(1).u16(1).str("tail");
  const Tokens tokens = Read("self.kw", f);
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(tokens.front(), "LOOP/1");
  EXPECT_FALSE(services.errors.empty());
  EXPECT_EQ(services.errors.front(), "message 625");
}

// A TIFF of two pages: the text tag amid other entries in the first IFD, an embedded object
// before the text, an unknown chunk after it; the second IFD with text of its own.
Image TiffDocument(bool bigEndian) {
  Image f(bigEndian);
  if (bigEndian) f.str("MM").u16(42); else f.str("II").u16(42);
  f.u32(8);
  auto kind = [&](const char* name) {
    // The kinds are u32 values whose little-endian bytes spell the name.
    const std::uint32_t v = static_cast<std::uint8_t>(name[0]) | (static_cast<std::uint8_t>(name[1]) << 8) |
                            (static_cast<std::uint8_t>(name[2]) << 16) |
                            (static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[3])) << 24);
    f.u32(v);
  };
  auto textTagData = [&](const std::string& text, bool withObject) {
    const std::size_t start = f.size();
    kind("Sht1");
    f.u32(4).u32(0);
    if (withObject) {
      kind("Ole1");
      f.u32(0);
      f.u16(0).u8(3).str("obj");
      f.u32(0x0501).u32(2).u32(5).str("Class").u32(3).str("top").u32(4).str("data");
    }
    kind("Txt1");
    f.u32(static_cast<std::uint32_t>(4 + 2 + text.size())).u16(6).u16(static_cast<unsigned>(text.size()));
    f.u16(0).str(text);
    kind("Xyz1");
    f.u32(3).str("abc");
    return std::make_pair(start, f.size() - start);
  };
  // IFD 1 at 8: three entries, the text tag in the middle; its data follows the IFDs.
  f.u16(3);
  f.u16(256).u16(4).u32(1).u32(100);
  const std::size_t tag1 = f.size();
  f.u16(33581).u16(7).u32(0).u32(0);
  f.u16(257).u16(4).u32(1).u32(100);
  const std::size_t next1 = f.size();
  f.u32(0);
  const std::size_t ifd2 = f.size();
  f.u16(1);
  const std::size_t tag2 = f.size();
  f.u16(33581).u16(7).u32(0).u32(0);
  f.u32(0);
  f.put32(next1, static_cast<std::uint32_t>(ifd2));
  auto [d1, n1] = textTagData("page one words", true);
  f.put32(tag1 + 4, static_cast<std::uint32_t>(n1));
  f.put32(tag1 + 8, static_cast<std::uint32_t>(d1));
  auto [d2, n2] = textTagData("second page", false);
  f.put32(tag2 + 4, static_cast<std::uint32_t>(n2));
  f.put32(tag2 + 8, static_cast<std::uint32_t>(d2));
  return f;
}

TEST_F(DocumentReaders, TiffTextTagsOfEveryPageInEitherByteOrder) {
  const Tokens expected{"PAGE/1", "ONE/1", "WORDS/1", "SECOND/1", "PAGE/1"};
  EXPECT_EQ(Read("little.tif", TiffDocument(false)), expected);
  EXPECT_EQ(format, DocumentFormat::kTiff);
  EXPECT_EQ(Read("big.tif", TiffDocument(true)), expected);
}

TEST_F(DocumentReaders, TiffWithoutASheetChunkOrWithALoopingChainEnds) {
  // Text tag data that starts with a text chunk: no words.
  Image f;
  f.str("II").u16(42).u32(8);
  f.u16(1).u16(33581).u16(7).u32(22).u32(26).u32(0);
  f.u32(0x31747854).u32(14).u16(4).u16(5).u32(0).str("words");
  EXPECT_TRUE(Read("nosheet.tif", f).empty());
  // An IFD whose next offset is itself, and one pointing outside the file.
  Image loop;
  loop.str("II").u16(42).u32(8);
  loop.u16(0).u32(8);
  EXPECT_TRUE(Read("loop.tif", loop).empty());
  Image outside(true);
  outside.str("MM").u16(42).u32(0x7FFFFFF0);
  EXPECT_TRUE(Read("outside.tif", outside).empty());
}

TEST_F(DocumentReaders, DamagedFilesEndWithoutOverrun) {
  // Every prefix of each synthetic document is read to its end without a fault.
  const Image images[] = {OlderKindDocument(), NewerKindDocument(), TiffDocument(false)};
  for (const Image& image : images) {
    for (std::size_t cut = 0; cut <= image.size(); cut += 3) {
      std::vector<std::uint8_t> bytes(image.data().begin(), image.data().begin() + static_cast<long>(cut));
      MemoryFile file(bytes);
      TokenBuffer token;
      DocumentTokenReader reader(file, services, token);
      AllTokens(reader);
    }
  }
  // Random bytes behind each magic.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bytes(64 + rng() % 600);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const int kind = round % 4;
    const std::uint8_t magics[4][4] = {{0xFF, 'K', 'W', 'C'}, {0xFF, 'K', 'W', 'C'}, {'I', 'I', '*', 0}, {'M', 'M', 0, '*'}};
    std::copy(std::begin(magics[kind]), std::end(magics[kind]), bytes.begin());
    if (kind < 2) {
      bytes[8] = 1;
      bytes[9] = 0;
      bytes[10] = kind == 0 ? 1 : 2;
      bytes[12] = bytes[13] = 0;
      bytes[14] = 16;
      bytes[15] = 0;
    }
    MemoryFile file(bytes);
    TokenBuffer token;
    DocumentTokenReader reader(file, services, token);
    AllTokens(reader);
  }
}

}  // namespace
}  // namespace ql::fulltext
