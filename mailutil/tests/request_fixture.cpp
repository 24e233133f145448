#include "mailutil/tests/request_fixture.h"

#include <algorithm>
#include <filesystem>

#include "tools/testsupport/scratch_files.h"

namespace ql::mailutil::testing {

void RequestTest::SetUp() {
  MailutilTest::SetUp();
  MakeRequestDataset("DATA", "DATA1");
  AddWithTool("DATA", "USERS", {"55=BOB", "56=Bob Stone", "61=N"});
  AddWithTool("DATA", "USERS", {"55=ANN", "56=Ann Lee", "61=N"});
  // The folders must be there before a run: Replies lists mail/snd with directory_iterator, which
  // throws when the directory does not exist.
  for (const char* folder : {"mail/users/req/app", "mail/users/req/iparcel", "mail/snd", "mail/parcel"})
    std::filesystem::create_directories(HostPath(folder));
}

void RequestTest::MakeRequestDataset(const std::string& name, const std::string& id,
                                     const std::vector<std::string>& control) {
  testsupport::ChildOptions create;
  create.args = {std::string(QL_BIN_DIR) + "/qldataset",
                 "create",
                 "Q:\\" + name,
                 "--id",
                 id,
                 "173=Q:\\DOCS\\",
                 "174=D%N.TXT",
                 "180=TTTTTTTTTTTTTTTT",
                 "162=10",
                 "191=COPY",
                 "193=DEL",
                 "194=INFO",
                 "195=DIRT",
                 "196=MKDIR"};
  // The caller's CONTROL fields are appended after the usual ones, so both lists reach the tool in
  // that order.
  create.args.insert(create.args.end(), control.begin(), control.end());
  create.environment = {"QL_DRIVES=C=/;Q=" + HostPath("")};
  create.error = testsupport::Stream::kPipe;
  const testsupport::ChildResult made = testsupport::RunChild(create, 20000);
  ASSERT_EQ(made.exitCode, 0) << made.error;
  // The names in field 87 are those just given to CONTROL in fields 191 and 193 to 196, so
  // renaming one means changing it in both places.
  AddWithTool(name, "APPLICAT", {"87=COPY", "89=QLOAM.INT %J %P%F %PD%FD"});
  AddWithTool(name, "APPLICAT", {"87=DEL", "89=QLOAM.INT 6 %P%F"});
  AddWithTool(name, "APPLICAT", {"87=INFO", "89=QLOAM.INT 7 %P%F"});
  AddWithTool(name, "APPLICAT", {"87=DIRT", "89=QLOAM.INT 8 %P"});
  AddWithTool(name, "APPLICAT", {"87=MKDIR", "89=QLOAM.INT 9 %P"});
}

void RequestTest::AddDocument(const std::string& name, unsigned number, const std::vector<std::string>& fields,
                              const std::string& text) {
  std::string directory = "Q:\\DOCS\\";
  std::string file = "D" + std::to_string(number) + ".TXT";
  // The defaults come before the caller's fields, so a field can be sent twice: document 5 sends
  // 30=N and later 30=C.
  std::vector<std::string> all{"1=" + std::to_string(number), "4=PUBLIC", "30=N", "31=I", "38=1"};
  for (const std::string& field : fields) {
    // Location fields are also noted here, because the file on disk must lie where the profile
    // says. "7=Q:\OLD\" gives the directory Q:\OLD\, which needs its final backslash since the
    // file name is joined on directly.
    if (field.starts_with("7=")) directory = field.substr(2);
    if (field.starts_with("8=")) file = field.substr(2);
    all.push_back(field);
  }
  all.push_back("7=" + directory);
  all.push_back("8=" + file);
  AddWithTool(name, "PROFILES", all);
  // Q:\DIR\NAME as a host path below the scratch drive (new names there are lower case).
  std::string relative = directory.substr(3) + file;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  std::transform(relative.begin(), relative.end(), relative.begin(), [](unsigned char c) { return std::tolower(c); });
  // An empty text leaves a profile without a file.
  if (!text.empty()) WriteFile(relative, text);
}

void RequestTest::AddMemoCheckedOutInItsOldPlace() {
  // With no 8= field the name stays D5.TXT, the same file the record of version 2 names below.
  AddDocument("DATA", 5, {"3=ANN", "9=Budget memo", "7=Q:\\OLD\\", "29=BOB", "30=C", "38=2"}, "old memo\r\n");
  AddWithTool("DATA", "VERSIONS", {"258=5", "259=1", "260=D5V1.TXT"});
  AddWithTool("DATA", "VERSIONS", {"258=5", "259=2", "260=D5.TXT"});
  // AddDocument wrote just the current version's file, so that of version 1 is written by hand.
  WriteFile("old/d5v1.txt", "first memo\r\n");
}

void RequestTest::PutMessage(const std::string& file, const std::vector<std::string>& header,
                             const std::vector<std::string>& body) {
  std::string text;
  for (const std::string& line : header) text += line + "\r\n";
  // The empty line is written even when there is no body, so the header is ended in each message.
  text += "\r\n";
  for (const std::string& line : body) text += line + "\r\n";
  WriteFile("mail/users/req/app/" + file, text);
}

void RequestTest::PutAttachment(const std::string& name, const std::string& text) {
  WriteFile("mail/users/req/iparcel/" + name, text);
}

testsupport::ChildResult RequestTest::RunRequests(const std::vector<std::string>& arguments) {
  testsupport::ChildOptions options;
  options.args = {std::string(QL_BIN_DIR) + "/qlmailrq", "Q:\\", "req", "app", "/data=Q:\\DATA:DATA1"};
  // The reply bodies are put together on the test's own drive (tests run side by side),
  // unless the test names a folder of its own.
  const bool ownBodyFolder = std::any_of(arguments.begin(), arguments.end(),
                                         [](const std::string& argument) { return argument.starts_with("/tdir="); });
  if (!ownBodyFolder) options.args.push_back("/tdir=Q:\\");
  options.args.insert(options.args.end(), arguments.begin(), arguments.end());
  options.environment = {"QL_DRIVES=C=/;Q=" + HostPath(""), "QL_CLOCK=" + std::to_string(kRunClock)};
  options.error = testsupport::Stream::kPipe;
  options.pipeInput = false;
  return testsupport::RunChild(options, 20000);
}

std::vector<std::string> RequestTest::Replies() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(MailPath("snd")))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting by name lets tests compare the replies by position.
  std::sort(names.begin(), names.end());
  std::vector<std::string> replies;
  for (const std::string& name : names)
    replies.push_back(name + "\n" + WithoutCr(testsupport::ReadWholeFile(MailPath("snd/" + name))));
  return replies;
}

std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

}  // namespace ql::mailutil::testing
