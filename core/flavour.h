// The build flavour of the running program. The libraries are compiled once; what differed
// between their Windows and DOS builds is chosen here at run time. Every program calls
// SetFlavour first (before any other library call); tests switch it to test both forms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ql::core {

enum class BuildKind { Windows, Dos };

// What a lock does after a series of failed attempts.
enum class LockPolicy {
  AskRetryCancel,  // Windows: a Retry/Cancel box; Cancel is fatal -6
  KeepTrying,      // DOS: the next series at once
};

// How FatalError ends a run (both throw FatalUnwind; see fatal_error.h).
enum class FatalForm {
  ShowAndExit,           // Windows: a box, then the program's recovery point (exit 144)
  StoreAndReturnToEntry  // DOS: the text goes to LastErrorText, the API entry returns the code
};

// Where the id of the default workstation comes from.
enum class WorkstationDefault {
  MsWin,      // "(MSWIN)"
  VideoMode,  // "(MONO)" on video mode 7, else "(COLOR)"
};

struct Flavour {
  BuildKind kind;
  std::uint32_t setLimit;        // largest document-number set in bytes
  LockPolicy lockPolicy;
  int handleListSize;            // entries of the open-file list
  char allocatorTag[3];          // guard tag framing every allocated block
  FatalForm fatalForm;
  std::size_t contextSize;       // bytes of the session context block
  bool scrambleCredentials;      // USERS credential field scrambled on disk
  WorkstationDefault workstationDefault;
};

inline constexpr Flavour kWindowsFlavour{
    BuildKind::Windows, 64008, LockPolicy::AskRetryCancel, 14, {'Q', 'L', 'W'},
    FatalForm::ShowAndExit, 5254, false, WorkstationDefault::MsWin};

inline constexpr Flavour kDosFlavour{
    BuildKind::Dos, 32008, LockPolicy::KeepTrying, 13, {'D', 'G', 'X'},
    FatalForm::StoreAndReturnToEntry, 5256, true, WorkstationDefault::VideoMode};

// The flavour in force; Windows until a program sets another.
const Flavour& CurrentFlavour();
void SetFlavour(BuildKind kind);

inline bool IsDosBuild() { return CurrentFlavour().kind == BuildKind::Dos; }

}  // namespace ql::core
