// The comment entries: the edit hold on a document, and comment texts written as chains.
#include <algorithm>
#include <fstream>
#include <span>
#include <string>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "core/request_block.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "dos/api.h"
#include "dos/session_table.h"
#include "dos/tests/dos_fixture.h"

namespace ql::dos::testing {
namespace {

constexpr int kCommentHead = 43;
constexpr int kInUseLetter = 44;
constexpr int kCommentNext = 115;
constexpr std::size_t kInUseOffset = 571;

class CommentsTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    const std::string path = MakeDataset("A", "DOCA");
    for (const char* number : {"1", "2", "3"}) AddWithTool("A", "PROFILES", {std::string("1=") + number});
    ASSERT_EQ(Open(path), 0);
  }

  static std::string Comment(std::uint32_t document, int* result = nullptr, std::size_t size = 1001) {
    std::vector<char> text(size, 'x');
    const int got = ApiGetComment(document, text, false);
    if (result != nullptr) *result = got;
    return text.data();
  }

  static std::string InUseLetter(std::uint32_t document) {
    Record profile = MakeRecord(core::kProfiles);
    core::PutFieldNumber(profile, 1, document);
    EXPECT_EQ(ApiFindRecord(core::kProfiles, 1, profile), 0);
    return core::GetFieldText(profile, kInUseLetter);
  }
};

TEST_F(CommentsTest, ALongCommentIsWrittenInPiecesAndReadBackWhole) {
  std::string text;
  for (int i = 0; i < 320; ++i) text += static_cast<char>('a' + i % 26);
  char none[1];
  ASSERT_EQ(ApiGetComment(1, none, true), 0);
  EXPECT_EQ(InUseLetter(1), "Y");
  ASSERT_EQ(ApiPutComment(1, text), 0);
  EXPECT_EQ(InUseLetter(1), "N");
  EXPECT_EQ(Comment(1), text);
  EXPECT_EQ(Comment(1, nullptr, 11), text.substr(0, 10));
  // Two pieces of 160 characters.
  const std::string pieces = DumpWithTool("A", "COMMENT");
  EXPECT_EQ(std::count(pieces.begin(), pieces.end(), '\n'), 2);

  // A new text replaces the old chain; an empty one removes it.
  ASSERT_EQ(ApiGetComment(1, none, true), 0);
  ASSERT_EQ(ApiPutComment(1, "short"), 0);
  EXPECT_EQ(Comment(1), "short");
  ASSERT_EQ(ApiGetComment(1, none, true), 0);
  ASSERT_EQ(ApiPutComment(1, ""), 0);
  EXPECT_EQ(Comment(1), "");
  EXPECT_EQ(InUseLetter(1), "N");
}

TEST_F(CommentsTest, AChainThatLoopsBackIsReadOnce) {
  char none[1];
  ASSERT_EQ(ApiGetComment(1, none, true), 0);
  ASSERT_EQ(ApiPutComment(1, "abc"), 0);
  // Damaged: the chain's only piece names itself as the next one.
  Record profile = MakeRecord(core::kProfiles);
  core::PutFieldNumber(profile, 1, 1);
  ASSERT_EQ(ApiFindRecord(core::kProfiles, 1, profile), 0);
  const std::uint32_t head = core::GetFieldNumber(profile, kCommentHead);
  Record piece = MakeRecord(core::kComment);
  core::CurrentRequestState().cursor.currentRecord[core::kComment] = head;
  ASSERT_EQ(core::SendRecordOp(core::OpReread, core::kComment, piece), 0);
  Record looped = piece;
  core::PutFieldNumber(looped, kCommentNext, head);
  ASSERT_EQ(ApiUpdateRecord(core::kComment, piece, looped), 0);

  int result = -99;
  EXPECT_EQ(Comment(1, &result), "abc");
  EXPECT_EQ(result, 0);
}

TEST_F(CommentsTest, OneDocumentIsHeldAtATime) {
  char none[1];
  ASSERT_EQ(ApiGetComment(1, none, true), 0);
  EXPECT_EQ(ApiGetComment(2, none, true), kApiOtherDocumentHeld);
  EXPECT_EQ(ErrorText(), "Another document is held for comment editing");
  EXPECT_EQ(ApiPutComment(3, "text"), kApiDocumentNotHeld);
  EXPECT_EQ(ApiPutComment(0, "text"), kApiBadParameter);
  EXPECT_EQ(ApiGetComment(99, none, false), kApiOtherDocumentHeld);
  ASSERT_EQ(ApiPutComment(1, "first"), 0);
  // Released: another document may be held now, and an unknown one is not found.
  EXPECT_EQ(ApiGetComment(99, none, true), kApiFailed);
  EXPECT_EQ(ApiGetErrorCode(), -101);
}

TEST_F(CommentsTest, ADocumentInUseIsReadButNotHeld) {
  char none[1];
  ASSERT_EQ(ApiGetComment(2, none, true), 0);
  ASSERT_EQ(ApiPutComment(2, "kept"), 0);
  ASSERT_EQ(ApiGetComment(2, none, true), 0);
  // Another program's view: the document is in use. Made so by closing this session with
  // the hold still on it.
  ASSERT_EQ(CloseSession(), 0);
  ASSERT_EQ(Open("Q:\\A:DOCA"), 0);
  std::vector<char> text(100, 'x');
  EXPECT_EQ(ApiGetComment(2, text, true), kApiDocumentInUse);
  EXPECT_EQ(ErrorText(), "The document is in use");
  EXPECT_EQ(std::string(text.data()), "");
  int result = 0;
  EXPECT_EQ(Comment(2, &result), "kept");
  EXPECT_EQ(result, kApiDocumentInUse);
}

TEST_F(CommentsTest, ADocumentTakenElsewhereBetweenTheReadsIsNotHeldTwice) {
  // Another program takes document 1 for editing just before the hold reads it again: its
  // in-use letter in profiles.dat becomes "Y" (record 1, after the 10-byte header).
  ASSERT_EQ(CloseSession(), 0);
  ASSERT_EQ(Open("Q:\\A:DOCA:NP"), 0);
  bool taken = false;
  PipeRequestWatcher() = [&](std::span<const std::uint8_t> block) {
    if (taken || core::GetLe16(block.data() + core::request_offset::kOpcode) != core::OpReread ||
        core::GetLe16(block.data() + core::request_offset::kTable) != core::kProfiles)
      return;
    std::fstream file(HostPath("a/profiles.dat"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(10 + kInUseOffset);
    file.put('Y');
    taken = true;
  };
  std::vector<char> text(100, 'x');
  EXPECT_EQ(ApiGetComment(1, text, true), kApiDocumentInUse);
  EXPECT_TRUE(taken);
  EXPECT_EQ(ErrorText(), "The document is in use");
  EXPECT_EQ(std::string(text.data()), "");
  // Not held here: the other program's edit is not overwritten by this one's.
  EXPECT_EQ(ApiPutComment(1, "lost"), kApiDocumentNotHeld);
}

TEST_F(CommentsTest, ADocumentIsQueuedForTextIndexing) {
  EXPECT_EQ(ApiQueueIndexing(2, 1), kApiBadParameter);
  EXPECT_EQ(ApiQueueIndexing(1, 99), kApiFailed);
  EXPECT_EQ(ApiQueueIndexing(1, 3), 0);
  EXPECT_NE(DumpWithTool("A", "REQUESTS").find("252=3"), std::string::npos);
}

}  // namespace
}  // namespace ql::dos::testing
