// The process-wide state of one run of mendqlw: the answers of the dialogs, the choice block
// of the choice dialog, the option words, the log paths and the tool's windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/winsys/types.h"
#include "rebuild/choice_block.h"

namespace ql::rebuild {

inline constexpr int kAnswerOk = 13;
inline constexpr int kAnswerCancel = 27;
inline constexpr std::size_t kRangeTextLength = 40;

struct RebuildOptions {
  std::string range;  // two numbers joined by a hyphen, at most 40 characters
  bool ask = false;
  bool alternative = false;  // ALTQL
  bool noArchive = false;    // NOARC
};

struct RebuildState {
  ChoiceBlock choice;
  RebuildOptions options;
  int dialogAnswer = 0;  // MEND1DLG, MEND2DLG, MEND5DLG
  int secondAnswer = 0;  // MEND9DLG, MNDPATHDLG
  std::string introText;        // MEND1DLG's text, prepared by the driver
  std::string otherUsersText;   // MEND9DLG's text, prepared by CheckOtherUsers
  winsys::HWND mainWindow = 0;
  winsys::HWND progressDialog = 0;  // MEND3DLG or MEND4DLG
  winsys::HWND noticeDialog = 0;    // MEND6DLG
  // "status\qlrecerr.N" and "status\qlarcerr.N", relative to the dataset directory; built
  // once per run, when the first step has the dataset to itself.
  std::string tableScanLog;
  std::string fullTextLog;
  // The word lists and words were archived by this run (RebuildIndexFromArchive), so the
  // archive copies are the ones RestoreWordLists may take them back from.
  bool wordListsArchived = false;
};

RebuildState& State();

// The log paths from the file-name sequence of control.dat; the sequence is taken on the
// first call of a run only.
void BuildLogPaths();

// A text with every line feed turned into a blank.
std::string LineFeedsToBlanks(std::string text);

}  // namespace ql::rebuild
