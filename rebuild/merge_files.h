// The files of mode "D" (profile_merge.h): the second directory's full-text files, WORDS,
// REQUESTS and PROFILES taken into the dataset directory, profiles.bak read back record by
// record, and the copy's next document number.
//
// Taking over is all or nothing: the sources are copied under temporary names
// ("qlmerge.<n>") first; only when all of them are whole do they replace the dataset's files,
// whose old forms wait under "qlmerge.o<n>" (PROFILES' own index files under "qlmerge.i<k>")
// until the new PROFILES table has all its keys again (every index is built anew from the
// copied records, so no index of another table stays beside them) and profiles.bak is open.
// Any failure before that puts the old files back. profiles.bak is never deleted while
// profiles.dat is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ql::rebuild {

class MergeFiles {
 public:
  MergeFiles() = default;
  ~MergeFiles();
  MergeFiles(const MergeFiles&) = delete;
  MergeFiles& operator=(const MergeFiles&) = delete;

  // CopyIndexFilesFrom (1): 0, or -1 after the failure (or the refusal of the second
  // directory) was shown; nothing is changed then.
  int Open(const std::string& thisDirectory, const std::string& secondDirectory);
  // CopyIndexFilesFrom (0): closes ps.kdt, PROFILES, DOCTYPES and profiles.bak.
  void Close();

  // The next record of profiles.bak in display form: true, or false at its end.
  bool ReadBackup(std::vector<std::uint8_t>& record);
  // Record `index` (from 0) of profiles.bak in display form: true, or false when it cannot
  // be read whole.
  bool ReadBackupAt(std::uint32_t index, std::vector<std::uint8_t>& record);
  std::uint32_t nextDocument() const { return nextDocument_; }

 private:
  int backup_ = -1;
  std::uint32_t nextDocument_ = 0;
};

// "%d - %s\n%s\n%s": the run-time error, its text, the file and string 525, in an error box.
void ReportFileError(const std::string& name);

}  // namespace ql::rebuild
