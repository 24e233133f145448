// A second process for the record engine tests, driven one command a line on standard input;
// each answer is one line on standard output.
//   dir PATH                 the dataset directory (DOS path ending with a backslash)
//   dos                      the DOS flavour (keeps trying locks)
//   take N                   N document numbers from control.dat, blank-separated
//   lock PATH OFFSET LENGTH  holds a region of a file until "unlock"
//   unlock
//   hold PATH OFFSET LENGTH MS  holds a region for MS ms of real time, answering "ok" when
//                               it holds it and "released" when it let go
//   insert PATH TABLE VALUE  inserts a 4-byte key into an index file (may block for good)
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "core/byte_order.h"
#include "core/control_counters.h"
#include "core/flavour.h"
#include "core/index_file.h"
#include "core/request_state.h"
#include "platform/dosfs/dosfs.h"

int main() {
  using namespace ql;
  std::string line;
  int lockHandle = -1;
  std::uint32_t lockOffset = 0, lockLength = 0;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::string answer = "ok";
    if (verb == "dir") {
      in >> core::CurrentRequestState().dataDirectory;
    } else if (verb == "dos") {
      core::SetFlavour(core::BuildKind::Dos);
    } else if (verb == "take") {
      int n = 0;
      in >> n;
      std::ostringstream out;
      for (int i = 0; i < n; ++i) {
        std::uint32_t number = 0;
        if (core::TakeDocumentNumber(number) != 0) return 2;
        out << number << ' ';
      }
      answer = out.str();
    } else if (verb == "lock") {
      std::string path;
      in >> path >> lockOffset >> lockLength;
      lockHandle = dosfs::Open(path, dosfs::kReadWrite);
      if (lockHandle < 0 || !dosfs::LockRegion(lockHandle, lockOffset, lockLength)) answer = "failed";
    } else if (verb == "hold") {
      std::string path;
      std::uint32_t offset = 0, length = 0, ms = 0;
      in >> path >> offset >> length >> ms;
      const int handle = dosfs::Open(path, dosfs::kReadWrite);
      if (handle < 0 || !dosfs::LockRegion(handle, offset, length)) {
        answer = "failed";
      } else {
        std::cout << "ok" << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        dosfs::UnlockRegion(handle, offset, length);
        dosfs::Close(handle);
        answer = "released";
      }
    } else if (verb == "unlock") {
      if (!dosfs::UnlockRegion(lockHandle, lockOffset, lockLength)) answer = "failed";
    } else if (verb == "insert") {
      std::string path;
      int table = 0;
      std::uint32_t value = 0;
      in >> path >> table >> value;
      const int handle = dosfs::Open(path, dosfs::kReadWrite);
      std::cout << "inserting" << std::endl;
      core::IndexFile index(handle, table);
      core::SavedPosition cursor;
      std::uint8_t key[4];
      core::PutBe32(key, value);
      core::CurrentRequestState();  // the session exists before the insert runs
      index.Insert(cursor, key, value, true);
    } else {
      answer = "unknown";
    }
    std::cout << answer << std::endl;
  }
  return 0;
}
