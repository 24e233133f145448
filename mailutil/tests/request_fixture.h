// The request utility's tests: the dataset Q:\DATA (id DATA1) whose documents live below
// Q:\DOCS (directory template Q:\DOCS\, file names D<number>.TXT), with the file-access
// integrations of QLOAM for copies, deletes, file information, directory tests and new
// directories, activity switched on for views and check-outs; the users BOB and ANN; and
// the XPB folders of the mailbox Q:\mail\users\req\app, where messages are put and
// qlmailrq (a real child, clock frozen) answers them.
#pragma once

#include <string>
#include <vector>

#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailutil::testing {

// The frozen clock of the runs: the first reply of a run is named 3b9aca01.
inline constexpr long long kRunClock = 1000000000;

class RequestTest : public MailutilTest {
 protected:
  void SetUp() override;

  // A dataset Q:\NAME like DATA1 (its CONTROL fields given besides the usual ones).
  void MakeRequestDataset(const std::string& name, const std::string& id, const std::vector<std::string>& control = {});
  // A profile of `name` (fields as qldataset takes them) and its file with the text; the
  // directory and file name are those of the template unless the fields say otherwise.
  void AddDocument(const std::string& name, unsigned number, const std::vector<std::string>& fields,
                   const std::string& text);

  // Document 5, "Budget memo" by ANN, checked out to BOB, in version 2: its file old\d5.txt
  // ("old memo") and version 1's old\d5v1.txt ("first memo") still where an older location
  // put them, Q:\OLD\, while the templates now say Q:\DOCS\.
  void AddMemoCheckedOutInItsOldPlace();

  // A message file of the mailbox: header lines, an empty line, body lines (CR LF).
  void PutMessage(const std::string& file, const std::vector<std::string>& header,
                  const std::vector<std::string>& body);
  // A file of the mailbox's attachment folder.
  void PutAttachment(const std::string& name, const std::string& text);

  // qlmailrq on the mailbox with the home dataset DATA1, reply bodies in Q:\ unless a /tdir=
  // is among the extra arguments.
  testsupport::ChildResult RunRequests(const std::vector<std::string>& arguments = {});

  // The replies in the snd folder in name order, as "NAME\n" and their text (LF lines).
  std::vector<std::string> Replies() const;
  // The host path of a file in the mail folder ("snd/...", "parcel/...", "users/req/...").
  std::string MailPath(const std::string& relative) const { return HostPath("mail/" + relative); }
  // The table of a dataset as qldataset dumps it.
  std::string Dump(const std::string& table, const std::string& name = "DATA") { return DumpWithTool(name, table); }
};

// The text of a file without its CRs.
std::string WithoutCr(const std::string& text);

}  // namespace ql::mailutil::testing
