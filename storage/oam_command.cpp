/*
 * Runs one text command from a caller's buffer and writes the outcome back into the same buffer.
 * RunQloamCommand splits off the connect text, cuts the rest into words and hands them to
 * Dispatch, which checks the arguments and picks the operation by its code. The operations share
 * the OamContext: the switches choose how a location is reached, and connecting may change the
 * connect text that goes back to the caller. Failures travel as a nonzero result, with their text
 * in LastErrorText, so whatever runs after a failure must not disturb that text.
 */
#include "storage/oam_command.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/code_pages.h"
#include "core/hooks.h"
#include "platform/dosfs/dosfs.h"
#include "storage/agent_client.h"
#include "storage/export_files.h"
#include "storage/integration_runner.h"
#include "storage/location_connect.h"
#include "storage/name_checks.h"
#include "storage/oam_file_ops.h"
#include "storage/os_types.h"
#include "storage/storage_services.h"

namespace ql::storage {
namespace {

namespace msg = oam_message;

// Only the word is lower-cased, so `name` must be given in lower case. It is a prefix test:
// "/DOSMAP" and "/dosmapping" both match "/dosmap".
bool StartsWithSwitch(const std::string& word, std::string_view name) {
  if (word.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != name[i]) return false;
  return true;
}

// An empty text stays empty, since a lone backslash would name the root directory.
std::string WithBackslash(std::string text) {
  if (!text.empty() && text.back() != '\\') text += '\\';
  return text;
}

// Starts at 1 because word 0 is the operation code. Switches are applied in order, so of "/cormap
// /dosmap" the last one decides the mapping method.
void ParseOamSwitches(const std::vector<std::string>& words, OamSwitches& s) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (StartsWithSwitch(w, "/cormap")) {
      // Without the SPX transport the command falls back to drive redirection instead of failing.
      s.mappingMethod = core::hooks::IsSpxTransportAvailable() ? kMapCorvanet : kMapDosRedirection;
    } else if (StartsWithSwitch(w, "/dosmap")) {
      s.mappingMethod = kMapDosRedirection;
    } else if (StartsWithSwitch(w, "/dql")) {
      s.useAgent = true;
    } else if (StartsWithSwitch(w, "/e=")) {
      s.agentDirectory = WithBackslash(w.substr(3));
    } else if (StartsWithSwitch(w, "/t=")) {
      s.agentDirectory2 = WithBackslash(w.substr(3));
    } else if (StartsWithSwitch(w, "/tuvex") && i + 4 < words.size() &&
               std::atoi(words[i + 1].c_str()) != 0) {
      s.companion = true;
      s.companionNumber = words[i + 1];
      s.companionA = words[i + 2];
      s.companionB = words[i + 3];
      s.companionC = words[i + 4];
      // Steps over the four values, so that one beginning with a slash is not read as a switch.
      i += 4;
      if (i + 1 < words.size() && StartsWithSwitch(words[i + 1], "/groups")) {
        s.companionGroups = true;
        ++i;
      }
    }
  }
}

// The words of the operation: those that are not switches (or a switch's values).
std::vector<std::string> OperationWords(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (StartsWithSwitch(words[i], "/tuvex")) {
      i += 4;
      if (i + 1 < words.size() && StartsWithSwitch(words[i + 1], "/groups")) ++i;
      continue;
    }
    // A lone "/" still counts as a word. "7 X:\A.DOC /dosmap" leaves two words, the code and the
    // path, so handlers can use fixed positions such as w[1].
    if (i > 0 && words[i].size() > 1 && words[i][0] == '/') continue;
    out.push_back(words[i]);
  }
  return out;
}

bool Silent(const OamContext& c) { return c.code == 7 || c.code == 8; }

// The path cut after its last backslash (the directory with its backslash).
std::string DirectoryOf(const std::string& path) {
  const auto cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(0, cut + 1);
}

// Takes a copy because HasBadNameChars may append a backslash to its argument.
int BadDirectory(std::string directory) {
  return HasBadNameChars(directory) != 0 ? OamFail(msg::kBadDirectoryName) : 0;
}

// Connect, operation, release: a connect failure counts only when the operation succeeded.
// The release names the location as the command did, not the drive the connect gave it.
template <typename Operation>
int WithLocation(OamContext& c, const std::string& location, Operation operation) {
  const bool mapped = c.switches.mappingMethod != kMapNone;
  // ConnectLocation may rewrite the path to a mapped drive, so it works on a copy and the
  // operation receives the rewritten form.
  std::string path = location;
  if (mapped) {
    const int connected = ConnectLocation(path, c, false);
    // A failed connect ends the command here: the operation does not run and nothing is released.
    if (connected >= 2) return connected;
  }
  int answer = operation(path);
  if (mapped) {
    // The release may set an error text of its own. When the operation has failed, its text is put
    // back, so the caller sees the first cause.
    const std::string saved = Services().LastErrorText();
    std::string again = location;
    const int released = ConnectLocation(again, c, true);
    if (answer == 0 && released >= 2) answer = released;
    else if (answer != 0) Services().SetLastErrorText(saved);
  }
  return answer;
}

// The document goes first, then its companions; the first failure stops the loop and is the
// answer.
int DeleteWithCompanions(const std::string& path) {
  if (const int answer = DeleteDocumentFile(path); answer != 0) return answer;
  for (const std::string& ext : CompanionExtensions(path))
    if (const int answer = DeleteDocumentFile(WithExtension(path, ext)); answer != 0) return answer;
  return 0;
}

// The file layer takes OEM names while the paths here are ANSI, hence the conversion.
bool Exists(const std::string& path) {
  return dosfs::GetFileAttributes(core::AnsiToOem(path)).has_value();
}

int OamConnectPath(OamContext& c, const std::vector<std::string>& w, std::string& answer) {
  std::string path = w[1];
  if (AgentRoutes(path)) {
    // The agent's connect answers the directory itself.
    if (const int connected = AgentConnect(path, c, c.code); connected != 0) return connected;
  } else if (c.switches.mappingMethod != kMapNone && !c.switches.useAgent) {
    // The connection is left standing when the command ends, because the caller goes on to use the
    // answered directory. OamReleaseLocation is its counterpart.
    if (const int connected = ConnectLocation(path, c, false); connected >= 2) return connected;
  }
  // Taken from the path after the connect, so a mapped location answers with its drive:
  // "F:\DOCS\A.DOC" gives "F:\DOCS\".
  answer = DirectoryOf(path);
  if (const int bad = BadDirectory(answer); bad != 0) return bad;
  RunSecurityCompanion(c, answer);
  return 0;
}

int OamReleaseLocation(OamContext& c, const std::vector<std::string>& w) {
  std::string path = w[1];
  if (AgentRoutes(path)) return AgentRelease(path, c, c.code);
  if (c.switches.mappingMethod == kMapNone) {
    if (c.code == 3) RunSecurityCompanion(c, path);
    return 0;
  }
  const int released = ConnectLocation(path, c, true);
  if (released >= 2) return released;
  // The location has just been released, so it is connected once more for the companion program
  // and released again. If that connect fails, the companion is skipped and the command still
  // succeeds.
  if (c.switches.companion && c.code == 3) {
    std::string again = w[1];
    if (ConnectLocation(again, c, false) < 2) {
      RunSecurityCompanion(c, again);
      ConnectLocation(again, c, true);
    }
  }
  return 0;
}

// Copies (20 to 26) and moves (30 to 33) whose source, or destination, is never reached
// through the agent when they connect their locations.
bool SourceWithoutAgent(int code) {
  return code == 3 || code == 5 || code == 20 || code == 26 || code == 30 || code == 32 || code == 33;
}
bool DestinationWithoutAgent(int code) {
  return code == 1 || code == 2 || code == 21 || code == 24 || code == 25;
}

int OamCopy(OamContext& c, const std::vector<std::string>& w) {
  std::string source = w[1], destination = w[2];
  const bool mapped = c.switches.mappingMethod != kMapNone;
  // Kept in variables because the release below must pass the same choice as the connect.
  const bool sourceAgent = !SourceWithoutAgent(c.code), destinationAgent = !DestinationWithoutAgent(c.code);
  if (mapped) {
    if (const int a = ConnectLocation(source, c, false, sourceAgent); a >= 2) return a;
    if (const int a = ConnectLocation(destination, c, false, destinationAgent); a >= 2) return a;
  }
  if (CheckPathDirectory(source) || CheckPathDirectory(destination))
    return OamFail(msg::kBadDirectoryName);
  int answer = 0;
  if (source != destination) {
    answer = CopyDocumentFile(source, destination, c.code, c);
    // Decided before kCopySameFile is turned into 0. The other way round, a move of a file onto
    // itself would delete the only copy. Codes above 29 are the moves.
    bool deleteSource = c.code > 29 && answer == 0;
    if (answer == kCopySameFile) answer = 0;  // nothing to do, and nothing to delete
    // Companions are copied first; the source goes only when every copy succeeded.
    std::vector<std::string> copied;
    for (const std::string& ext : answer == 0 ? CompanionExtensions(source) : std::vector<std::string>{}) {
      const std::string from = WithExtension(source, ext);
      if (!Exists(from)) continue;
      const int a = CopyDocumentFile(from, WithExtension(destination, ext), c.code, c);
      // A companion that is its own destination keeps the main source from being deleted as well.
      if (a == kCopySameFile) { deleteSource = false; continue; }
      if (a != 0) { answer = a; deleteSource = false; break; }
      copied.push_back(from);
    }
    if (deleteSource) {
      answer = DeleteDocumentFile(source);
      // Only companions that were really copied are deleted, and the first failure leaves the rest
      // in place.
      for (const std::string& from : copied)
        if (answer == 0) answer = DeleteDocumentFile(from);
    }
  }
  if (answer == 0) RunSecurityCompanion(c, destination);
  if (mapped) {
    const std::string saved = Services().LastErrorText();
    std::string sourceAgain = w[1], destinationAgain = w[2];
    const int r1 = ConnectLocation(sourceAgain, c, true, sourceAgent);
    const int r2 = ConnectLocation(destinationAgain, c, true, destinationAgent);
    // With two failed releases the larger code is the answer; a failure of the operation itself
    // takes precedence over both.
    if (answer == 0 && (r1 >= 2 || r2 >= 2)) answer = std::max(r1, r2);
    else if (answer != 0) Services().SetLastErrorText(saved);
  }
  return answer;
}

// Only the third argument is a location to be connected; the first two name the local file.
int OamLocalFile(OamContext& c, const std::vector<std::string>& w) {
  return WithLocation(c, w[3], [&](const std::string& target) {
    if (CheckPathDirectory(w[1]) || CheckPathDirectory(target)) return OamFail(msg::kBadDirectoryName);
    // The first argument may be a directory, with the second as the file name, or the whole path
    // of the file. The joined form is tried first, and the first argument alone is used when no
    // such file exists.
    const std::string joined = w[1] + "\\" + w[2];
    const std::string source = Exists(joined) ? joined : w[1];
    if (c.code == 40) return Exists(source) ? 0 : OamFail(msg::kNoFileInformation);
    int answer = CopyDocumentFile(source, target, 41, c);
    if (answer == kCopySameFile) return 0;
    if (answer == 0) {
      const AgentOff off;  // the source is removed where it lies
      answer = DeleteDocumentFile(source);
    }
    if (answer == 0) RunSecurityCompanion(c, target);
    return answer;
  });
}

int Dispatch(OamContext& c, const std::vector<std::string>& all, std::string& answer) {
  const std::vector<std::string> w = OperationWords(all);
  // Must run before any handler, because CheckOamArguments also fills c.switches. The minimum
  // counts the code itself: need(2) asks for the code and one argument. On failure the error text
  // is already set, so the cases just return 1.
  auto need = [&](int minimum) { return CheckOamArguments(minimum, all, c) == 0; };
  switch (c.code) {
    case 1: case 2:
      if (!need(2)) return 1;
      return OamConnectPath(c, w, answer);
    case 3: case 5:
      if (!need(2)) return 1;
      return OamReleaseLocation(c, w);
    case 4:
      if (!need(5)) return 1;
      return WithLocation(c, w[1], [&](const std::string& source) {
        if (CheckPathDirectory(source) || BadDirectory(w[2])) return OamFail(msg::kBadDirectoryName);
        const int moved = MoveDocumentFile(source, w[2], w[3], w[4], 4, answer, c);
        if (moved == 0) {
          // Joins the three parts without doubling or losing a separator: "C:\DOCS", "\SUB" and
          // "A.DOC" give "C:\DOCS\SUB\A.DOC", and an empty middle part gives "C:\DOCS\A.DOC".
          std::string target = w[2];
          if (!w[3].empty() && w[3].front() != '\\') target = WithBackslash(target);
          RunSecurityCompanion(c, WithBackslash(target + w[3]) + w[4]);
        }
        return moved;
      });
    case 6:
      if (!need(2)) return 1;
      return WithLocation(c, w[1], [&](const std::string& path) {
        if (CheckPathDirectory(path)) return OamFail(msg::kBadDirectoryName);
        return DeleteWithCompanions(path);
      });
    case 7:
      if (!need(2)) return 1;
      return WithLocation(c, w[1], [&](const std::string& path) {
        if (CheckPathDirectory(path)) return OamFail(msg::kBadDirectoryName);
        FileInfoRecord info{};
        const int r = GetDocumentFileInfo(path, info);
        if (r != 0) return r;
        // The record is binary and may hold zero bytes, so it is copied by length and not as a C
        // string.
        answer.assign(reinterpret_cast<const char*>(info.data()), info.size());
        answer.resize(kOamAnswerSize, '\0');
        RunSecurityCompanion(c, path);
        return 0;
      });
    case 8:
      if (!need(2)) return 1;
      return WithLocation(c, w[1], [&](const std::string& path) {
        if (const int bad = BadDirectory(path); bad != 0) return bad;
        return TestDirectoryExists(path);
      });
    case 9:
      if (!need(2)) return 1;
      return WithLocation(c, w[1], [&](const std::string& path) {
        if (const int bad = BadDirectory(path); bad != 0) return bad;
        return MakeDirectoryTree(path);
      });
    case 40: case 41:
      if (!need(4)) return 1;
      return OamLocalFile(c, w);
    default:
      // Codes in the gaps, such as 27 to 29, fall through to the unknown-code failure.
      if ((c.code >= 20 && c.code <= 26) || (c.code >= 30 && c.code <= 33)) {
        if (!need(3)) return 1;
        return OamCopy(c, w);
      }
      return OamFail(msg::kUnknownCode);
  }
}

// The field is zeroed first, so a short text leaves nothing of the command behind it. A text of
// kOamAnswerSize or more fills the field with no closing zero. The caller must make sure that `at`
// + kOamAnswerSize lies within the area.
void CopyInto(std::span<char> area, std::size_t at, std::string_view text) {
  std::memset(area.data() + at, 0, kOamAnswerSize);
  std::memcpy(area.data() + at, text.data(), std::min(text.size(), kOamAnswerSize));
}

}  // namespace

// Returns 1 in every case, so that a caller can set the text and fail in one statement.
// OamFail(725) leaves "ERROR725", or "UNKNOWN725" with `unknown` set.
int OamFailText(std::string_view text, bool unknown) {
  Services().SetLastErrorText(std::string(unknown ? "UNKNOWN" : "ERROR") + std::string(text));
  return 1;
}
int OamFail(int messageId, bool unknown) { return OamFailText(std::to_string(messageId), unknown); }

// Switches and their values do not count towards the minimum. With too few words the switches stay
// unparsed.
int CheckOamArguments(int minimum, const std::vector<std::string>& words, OamContext& context) {
  if (static_cast<int>(OperationWords(words).size()) < minimum)
    return OamFail(msg::kBadCommand, Silent(context));
  ParseOamSwitches(words, context.switches);
  return 0;
}

// Checks only the part before the last backslash; the file name itself is not looked at. A root
// such as "X:\A.DOC" or "\A.DOC" passes at once. It sets no error text, so the callers do that.
int CheckPathDirectory(const std::string& path) {
  const auto cut = path.rfind('\\');
  if (cut == std::string::npos) return 0;
  std::string directory = path.substr(0, cut);
  if (directory.empty() || (directory.size() == 2 && directory[1] == ':')) return 0;
  return HasBadNameChars(directory) != 0 ? 1 : 0;
}

int RunQloamCommand(std::span<char> area) {
  if (area.size() < kOamAreaSize) return -1;
  // A copy, since the same area later receives the answer; strnlen keeps the read inside an area
  // that has no closing zero.
  const std::string text(area.data(), strnlen(area.data(), area.size()));
  OamContext c;
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) at = text.size();
  std::string answer;
  // Example: "!!U=A!!7 X:\A.DOC" has marks at 0 and 5, so the connect text is the 3 characters
  // from 2, "U=A", and the words start at 7.
  if (text.compare(at, 2, "!!") == 0) {
    std::vector<std::size_t> marks;
    for (std::size_t pos = at; (pos = text.find("!!", pos)) != std::string::npos; pos += 2)
      marks.push_back(pos);
    if (marks.size() < 2) {
      OamFail(msg::kBadCommand);
      CopyInto(area, 0, Services().LastErrorText());
      CopyInto(area, kOamAnswerSize, "");
      return -1;
    }
    // The first pair gives the connect text; later pairs only while it is still empty.
    for (std::size_t k = 0; k + 1 < marks.size(); k += 2)
      if (c.connectText.empty())
        c.connectText = text.substr(marks[k] + 2, marks[k + 1] - marks[k] - 2).substr(0, 80);
    at = marks.back() + 2;
  }
  std::vector<std::string> words;
  // Runs of blanks count as one separator, so no word is ever empty. Words beyond kOamMaxWords are
  // dropped.
  for (std::size_t i = at; i < text.size() && static_cast<int>(words.size()) < kOamMaxWords;) {
    i = text.find_first_not_of(' ', i);
    if (i == std::string::npos) break;
    const std::size_t end = std::min(text.find(' ', i), text.size());
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  // A first word that is not a number gives 0, which Dispatch answers as an unknown code.
  c.code = words.empty() ? 0 : std::atoi(words[0].c_str());
  const AgentCommandScope scope(c);
  // Only an unclosed connect text answers -1; an operation's -1 is an ordinary failure.
  int result = Dispatch(c, words, answer);
  if (result < 0) result = 1;
  if (result != 0) {
    CopyInto(area, 0, Services().LastErrorText());
  } else {
    CopyInto(area, 0, answer);
  }
  // Written on success and failure alike: the connect may have added to this text, and the caller
  // has to send it with the later release.
  CopyInto(area, kOamAnswerSize, c.connectText);
  // Added after the result has been tested, so a successful command can still return nonzero.
  // Callers must mask this bit out before comparing with 0.
  if (c.asked) result |= kOamAskedBit;
  return result;
}

void RunSecurityCompanion(const OamContext& context, const std::string& path) {
  const OamSwitches& s = context.switches;
  if (!s.companion) return;
  const std::string program = Services().ProgramDirectory() + "tuvex.exe";
  std::string arguments = s.companionNumber + " " + path + " /data=" + s.companionA +
                          " /strdir=" + s.companionB + " /user=" + s.companionC;
  if (s.companionGroups) arguments += " /groups";
  std::string argumentFile;
  const OsTypeEntry* dos = OsType(kDosOsType);
  bool ok = true;
  // The 10 characters are a reserve below the system's limit. If that limit were 127, 117
  // characters would still go on the command line, while 118 would go through a file whose name is
  // passed after "^".
  if (dos != nullptr && arguments.size() + 10 > dos->longestCommand) {
    argumentFile = MakeTempFileName();
    ok = !argumentFile.empty();
    if (ok) {
      auto file = Services().OpenTemplateFile(argumentFile, TemplateFileMode::kCreate);
      // The file must be written and closed before the launch, as the started program is to read
      // it.
      ok = file != nullptr && file->Write(arguments) && file->Close();
      arguments = "^" + argumentFile;
    }
  }
  // At least kOamAreaSize long and filled with zeros, which also ends the argument text.
  std::vector<char> area(std::max<std::size_t>(arguments.size() + 1, kOamAreaSize), '\0');
  std::memcpy(area.data(), arguments.data(), arguments.size());
  if (!ok || LaunchApplication(true, program, area) == -1) {
    // The user is told here, but nothing is returned: the document operation has already succeeded
    // and its result stands.
    Services().ShowErrorBox(Services().GetString(msg::kCompanionNotStarted), 7);
    core::hooks::WaitForKeyOrTimeout(2);  // the DOS form answers at once
  }
  if (!argumentFile.empty()) dosfs::DeleteFile(core::AnsiToOem(argumentFile));
}

}  // namespace ql::storage
