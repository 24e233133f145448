// What one QLOAM command carries from the interpreter to its file operations: the switches,
// the connect text that the location connects read and rewrite, and the failure text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::storage {

// Mapping methods of the location connect.
inline constexpr int kMapNone = 0;
inline constexpr int kMapCorvanet = 1;
inline constexpr int kMapDosRedirection = 2;

struct OamSwitches {
  int mappingMethod = kMapNone;
  bool useAgent = false;     // /dql
  std::string agentDirectory;   // /e=
  std::string agentDirectory2;  // /t=
  bool companion = false;    // /tuvex n a b c
  std::string companionNumber, companionA, companionB, companionC;
  bool companionGroups = false;
};

struct OamContext {
  OamSwitches switches;
  std::string connectText;  // at most 80 characters
  bool asked = false;       // the user was asked for network credentials
  int code = 0;             // the command's code
};

// Failure texts: "ERROR" or "UNKNOWN" and a message number, or a message's text. Each sets
// LastErrorText and answers 1.
int OamFail(int messageId, bool unknown = false);
int OamFailText(std::string_view text, bool unknown = false);

namespace oam_message {
inline constexpr int kDirectoryMissing = 505;
inline constexpr int kFileNotRemoved = 511;
inline constexpr int kCopyFailed = 525;
inline constexpr int kInvalidPath = 628;
inline constexpr int kAgentDirectory = 700;
inline constexpr int kNotADirectory = 700;
inline constexpr int kNoFileInformation = 701;
inline constexpr int kDirectoryNotMade = 702;
inline constexpr int kBadCommand = 718;
inline constexpr int kSourceNotOpened = 720;
inline constexpr int kDestinationNotMade = 721;
inline constexpr int kCredentialsRefused = 722;
inline constexpr int kPathNotResolved = 724;
inline constexpr int kConnectFailed = 725;
inline constexpr int kCompanionNotStarted = 726;
inline constexpr int kUnknownCode = 727;
inline constexpr int kBadDirectoryName = 793;
}  // namespace oam_message

}  // namespace ql::storage
