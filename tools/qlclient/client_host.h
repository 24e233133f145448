// The test host of the client interface: a small client program that opens the client's
// screens on a dataset and runs its message loops, driven by a UI script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ql::qlclient {

struct HostOptions {
  std::string connect;         // the connection string, "DIR:ID" with a DOS path
  int state = 16;              // the program state of the main screen
  int programId = 0;
  std::string user = "ADMIN";
  std::string rights;          // 32 hex digits (16 bytes); empty: every right
  std::string rightsTable;     // 128 hex digits (64 bytes); empty: every use in every state
  int clientMode = 0;
  bool threeD = false;
  bool windows = false;        // a type-12 screen and a pop-up over the main screen
  bool readKeys = false;       // read keys until Esc or a time-out, before the frame loop
  int timeout = 0;             // seconds for the key reads
  int prompt = 0;              // a field whose help prompt is shown
  int listRows = 0;            // a list window of that many rows and its row selection
  std::vector<std::string> scope;  // search-scope names shown in the status line
  bool profile = false;        // the profile screen's fields; command 145 adds a profile
  std::uint32_t comment = 0;   // a document whose comment is edited before the frame loop
  std::vector<std::uint32_t> open;  // documents opened in their applications, in turn
  std::uint32_t retrieve = 0;  // an archived document to bring back (command 81)
};

// Answers the exit code: 0 after the frame was closed, 1 when the dataset could not be
// opened.
int RunClientHost(const HostOptions& options);

// The system Close of the host in states other than the profile screen: it leaves.
int HandleSystemClose();

}  // namespace ql::qlclient
