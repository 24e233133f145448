// What qlmailin's command line sets: the switch values and flags, kept for the whole run.
// Codes and the security list are in the stored form once the start-up has converted them.
#pragma once

#include <cstdint>
#include <string>

namespace ql::mailimport {

struct ImportOptions {
  std::string documentType;       // /type: the new documents' type code (required)
  std::string dataPath;           // /data
  std::string stringsDirectory;   // /strdir
  std::string userCode;           // /user: the dataset's user and the screen defaults of every profile
  std::string application;        // /app
  std::string security;           // /sec
  std::string temporaryDirectory;  // /tdir: where the body-only copy is written
  std::uint8_t showStatus = 0;         // /stat
  std::uint8_t importAttachments = 1;  // cleared by /na
  std::uint8_t bodyOnly = 0;           // /nh
  std::uint8_t deleteImported = 1;     // cleared by /nodel
  std::uint8_t debug = 0;              // /debug
};

ImportOptions& Options();

}  // namespace ql::mailimport
