// The network transports' tests: a fresh drive C: for each test (the current drive, at its
// root), datasets made by qldataset,
// the test data server and the test name servers as real child processes on loopback, and a
// fresh emulated workstation (its resident programs from a network configuration text).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/testsupport/child_process.h"

namespace ql::dos::testing {

// A network configuration made the workstation's, with every remembered answer forgotten
// (presence tests, the kernel's, the HOSTS path, the network client's state).
void StartWorkstation(const std::string& config);

// The data servers' option that gives them the sessions' string file.
std::string NumberedStringsOption();

// qlserver on a dataset folder, localising with the numbered string file as the sessions do;
// the ports of its "IN" and "DEC" framings.
class DataServer {
 public:
  DataServer(const std::string& datasetFolder, std::vector<std::string> options = {},
             std::vector<std::string> environment = {});
  bool Ready() const { return inPort_ > 0; }
  int InPort() const { return inPort_; }
  int DecPort() const { return decPort_; }

 private:
  std::unique_ptr<testsupport::ChildProcess> child_;
  int inPort_ = 0, decPort_ = 0;
};

// qlnameserver: its UDP port, and the names it was asked for.
class NameServer {
 public:
  NameServer(const std::string& protocol, const std::string& address, std::vector<std::string> options = {});
  bool Ready() const { return port_ > 0; }
  int Port() const { return port_; }
  // The names asked for so far (waits a little for each line the server may still write).
  std::vector<std::string> Queries();

 private:
  std::unique_ptr<testsupport::ChildProcess> child_;
  int port_ = 0;
  std::vector<std::string> queries_;
};

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A dataset folder C:\NAME (NAME in lower case) with database id ABC and the test records
  // (users, document types, profiles with words in their names); its host path.
  std::string MakeDataset(const std::string& name);
  // A copy of a dataset folder under another name; its host path.
  std::string CopyDataset(const std::string& from, const std::string& name);
  std::string HostPath(const std::string& relative) const { return folder_ + "/" + relative; }
  const std::string& Folder() const { return folder_; }

  // OpenSession with the numbered string file (string n reads "S<n>").
  static int Open(const std::string& dataPath);
  static std::string ErrorText();
  // The text of the last error box (what a failed open reported).
  static std::string LastBox();

 private:
  std::string folder_;
};

// Runs finds, steps, an add, a checked update, term searches and a Briskfind query in the
// current session and writes down every answer; the same dataset gives the same lines over
// every transport.
std::vector<std::string> RunScenario();

}  // namespace ql::dos::testing
