// What one run of qlmailrq keeps from message to message: its switches, the home dataset's
// session and name, the mail folders, the reply files' counter and the sender map.
#pragma once

#include <string>

#include "mailutil/mailbox.h"
#include "mailutil/reply_files.h"
#include "mailutil/sender_map.h"
#include "mailutil/stream.h"

namespace ql::mailutil {

class DatasetSession;

struct RequestOptions {
  std::string temporaryDirectory = ".";  // where reply bodies are put together (/tdir)
  bool debug = false;                    // trace lines on standard output (/debug)
  bool showStatus = false;               // the status display (/stat)
  bool deleteProcessed = true;           // messages and their attachments go (no /nodel)
};

struct RequestRun {
  RequestRun(const RequestOptions& options, DatasetSession& session, std::string homeName, XpbFolders folders,
             std::string programPath)
      : options(options),
        session(session),
        homeName(std::move(homeName)),
        folders(folders),
        replies(this->folders.mail, options.debug),
        senders(std::move(programPath), &Stream::StandardOutput()) {}

  RequestOptions options;
  DatasetSession& session;
  std::string homeName;  // the home dataset's code (its CONTROL record), as replies show it
  XpbFolders folders;
  ReplyFiles replies;
  SenderMap senders;
};

}  // namespace ql::mailutil
