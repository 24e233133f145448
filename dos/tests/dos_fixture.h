// The DOS library's tests: a scratch drive Q: with datasets made by qldataset, the DOS
// flavour and services as a utility starts them, and every session closed and released after
// the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ql::dos::testing {

// Controls of the test binding of the hooks (hooks_dos_tests.cpp).
void SetVideoMode(int mode);
// "open" and "close" of the loopback named-pipe transport ("...:NP" connection strings).
std::vector<std::string>& PipeTransportEvents();
// Called on each of those events, when set.
std::function<void(const std::string&)>& PipeTransportWatcher();
// Called with each request block that transport carries, before it runs, when set.
std::function<void(std::span<const std::uint8_t>)>& PipeRequestWatcher();

using Record = std::vector<std::uint8_t>;

// A zeroed record of the table with text fields set (field number, text).
Record MakeRecord(int table, std::initializer_list<std::pair<int, std::string>> texts = {});

// Posts to a word (its index form, such as "HUGE%1") a set of every other document number
// from `first` on, over `bytes` bytes of bitmap, built as the Windows programs may build it:
// the posting request's status.
int PostSpread(const char* word, std::uint32_t bytes, std::uint32_t first = 1);

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the dataset Q:\NAME with database id ID; its data path "Q:\NAME:ID".
  std::string MakeDataset(const std::string& name, const std::string& id);
  // Adds a record through qldataset (the Windows program's view: nothing scrambled).
  void AddWithTool(const std::string& name, const std::string& table,
                   const std::vector<std::string>& fields);
  // qldataset's dump of a table.
  std::string DumpWithTool(const std::string& name, const std::string& table);
  // The open-session count in control.dat of dataset Q:\NAME.
  int OpenCount(const std::string& name) const;
  // The host path of a file below the scratch drive (new names there are lower case).
  std::string HostPath(const std::string& relative) const { return folder_ + "/" + relative; }

  // The English main string file, as a DOS path.
  static std::string StringFile();
  // OpenSession with the English string file.
  static int Open(const std::string& dataPath, const std::string& user = "");
  static std::string ErrorText();

 private:
  std::string RunTool(const std::vector<std::string>& args);
  std::string folder_;
};

}  // namespace ql::dos::testing
