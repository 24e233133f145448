/*
 * Serves texts by id from the session's main file, which stays open, or from the program file,
 * which is opened and closed for each lookup. OpenStringFiles comes first; until then GetString
 * answers the empty string. GetString looks among the preloaded texts or reads through
 * LocateString, and notes in the session what kind of memory it handed out, so that ReleaseString
 * or the next get knows what to do with it. File failures go through FailStrings, which closes
 * everything before the fatal exit.
 */
#include "core/string_files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/fatal_error.h"
#include "core/file_handle_list.h"
#include "core/format_text.h"
#include "core/guarded_allocator.h"
#include "core/session_globals.h"
#include "core/string_file_format.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/ansi_text.h"

namespace ql::core {

namespace {

constexpr std::uint16_t kStaticBufferSize = 81;  // strings of at most 80 bytes
constexpr std::uint16_t kFirstTextBytes = 30;    // text bytes that come with the first read
constexpr int kYesStringId = 3630;
constexpr int kNoStringId = 3631;
constexpr char kEmpty[] = "";

// The string files belong to the session, so that the DOS library's sessions each keep
// their own open files (and the reservation each holds in its open-file list).
StringFileState& Files() { return CurrentSession().strings; }

// Cuts after the last backslash, slash or colon, so "C:quilsys.ctx" gives "quilsys.ctx"; a path
// without them is answered whole.
std::string_view BaseName(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool IsMainFileName(std::string_view path) {
  return winsys::EqualsNoCase(std::string(BaseName(path)), "quilsys.ctx");
}

// Reads the last error of dosfs, so call it before another file operation, a close included, can
// replace that error.
std::string RunTimeError() {
  int code = dosfs::LastError();
  return FormatText("%d: %s", code, dosfs::ErrorText(code));
}

// The files are opened under a reservation of the open-file list, so that the library's
// tables and the string files together never exceed the handles the process has.
int OpenReserved(std::string_view path) {
  TouchFileHandle(kReservation);
  int handle = dosfs::Open(path, dosfs::kRead);
  // A failed open has no later CloseReserved, so its reservation is given back here.
  if (handle < 0) TouchFileHandle(-kReservation);
  return handle;
}

void CloseReserved(int handle) {
  dosfs::Close(handle);
  TouchFileHandle(-kReservation);
}

// Callers build the message first, since closing clears the program path and frees texts it may
// quote.
[[noreturn]] void FailStrings(const std::string& text) {
  CloseStringFiles();
  FatalError(kFatalWithText, text);
}

// Reads exactly `count` bytes at `offset`; false on any failure or short read.
bool ReadAt(int handle, long long offset, void* buffer, std::uint32_t count) {
  if (dosfs::Seek(handle, offset, 0) != offset) return false;
  return dosfs::Read(handle, buffer, count) == static_cast<long>(count);
}

// The main file's offset table, read once; every entry must lie within the file.
bool LoadOffsetTable(int handle) {
  StringFileState& f = Files();
  if (f.offsetTable != nullptr) return true;
  auto* table = static_cast<std::uint8_t*>(Alloc_block(kStringTableBytes));
  long long size = dosfs::FileLength(handle);
  // A file shorter than the 16004-byte table fails here through the short read.
  bool good = size >= 0 && ReadAt(handle, 0, table, kStringTableBytes);
  for (int n = 0; good && n < kStringTableEntries; ++n) {
    // An offset equal to the file size passes this test; LocateString then refuses it, because
    // fewer than two bytes can be read there.
    good = GetLe32(table + 4 * n) <= static_cast<std::uint64_t>(size);
  }
  if (!good) {
    FreeFar(table);
    return false;
  }
  // The session receives the table only after the checks, so a failed load leaves the pointer null
  // and CloseStringFiles does not free the block again.
  f.offsetTable = table;
  return true;
}

// Puts the block of an unreleased get aside (see StringFileState::orphanFar).
void SetAsideHeld() {
  StringFileState& f = Files();
  if (f.held == HeldString::Far) f.orphanFar.push_back(f.heldBlock);
  if (f.held == HeldString::NearCopy) f.orphanNear.push_back(f.heldBlock);
  // A static text cannot be put aside: the next short string overwrites the same buffer. Only its
  // use count is taken back.
  if (f.held == HeldString::Static) --f.staticUses;
  f.heldBlock = nullptr;
  f.held = HeldString::None;
}

// Notes what the caller is about to receive. `block` is set only for kinds that ReleaseString must
// free, Far and NearCopy; for the others it is null.
const char* Hold(HeldString kind, char* block, const char* text) {
  StringFileState& f = Files();
  f.held = kind;
  f.heldBlock = block;
  return text;
}

// Reads string `id` of an open file into the static buffer or a new far block.
const char* ReadString(int handle, int id, int shownId, bool programFile, bool* isStatic) {
  StringFileState& f = Files();
  std::uint16_t length = 0;
  std::array<std::uint8_t, 32> first{};
  int result = LocateString(handle, id, &length, programFile, first);
  // A missing string is no failure; GetString turns the null into the empty text.
  if (result == -2) return nullptr;
  if (result == -3) {
    // CloseStringFiles knows only the main handle, so a program file must be closed here before
    // the fatal exit.
    if (handle != f.mainHandle) CloseReserved(handle);
    FailStrings(FormatText("Invalid string length %hd\nstring # %d",
                           static_cast<short>(length), shownId));
  }
  char* text = nullptr;
  if (result == 0) {
    *isStatic = length < kStaticBufferSize;
    // The length counts the final zero: 80 still fits the static buffer, 81 gets a block of its
    // own.
    text = *isStatic ? f.staticBuffer : static_cast<char*>(Alloc_block(length));
    // The first read brought the two length bytes and up to 30 bytes of text. For a length of 100,
    // 30 bytes are copied and the file already stands at the remaining 70, so no seek is needed.
    std::uint16_t head = std::min(length, kFirstTextBytes);
    std::memcpy(text, first.data() + 2, head);
    if (length > head &&
        dosfs::Read(handle, text + head, length - head) != static_cast<long>(length - head)) {
      if (!*isStatic) FreeFar(text);
      text = nullptr;
      result = -1;
    } else {
      text[length - 1] = '\0';  // whatever the file holds, the text ends inside its length
    }
  }
  if (result == -1) {
    // The error text is taken before the close, which could change the last error.
    std::string error = RunTimeError();
    if (handle != f.mainHandle) CloseReserved(handle);
    FailStrings(FormatText("%s\nstring # %d", error.c_str(), shownId));
  }
  return text;
}

}  // namespace

int LocateString(int handle, int id, std::uint16_t* length, bool programFile,
                 std::span<std::uint8_t, 32> first) {
  if (id <= 0 || id > kHighestStringId) return -2;
  std::uint32_t offset = 0;
  // A program file is open for this one lookup, so only the four bytes of its table entry are
  // read: id 5 has its entry at offset 20. The main file is asked repeatedly and uses the table
  // held in memory.
  if (programFile) {
    std::uint8_t entry[4];
    if (!ReadAt(handle, 4LL * id, entry, sizeof entry)) return -1;
    offset = GetLe32(entry);
  } else {
    if (!LoadOffsetTable(handle)) return -1;
    offset = GetLe32(Files().offsetTable + 4 * id);
  }
  if (offset == 0) return -2;
  if (dosfs::Seek(handle, offset, 0) != offset) return -1;
  long got = dosfs::Read(handle, first.data(), first.size());
  if (got < 2) return -1;
  *length = GetLe16(first.data());
  // The length is stored before it is judged, so that callers can show the bad value in their
  // message.
  if (*length == 0 || *length > kLongestStringLength) return -3;
  // A short string at the very end of the file comes whole with a short first read.
  if (got - 2 < std::min<long>(*length, kFirstTextBytes)) return -1;
  return 0;
}

int OpenStringFiles(std::string_view mainPath, std::string_view programPath,
                    std::span<const std::uint16_t> preload) {
  StringFileState& f = Files();
  if (f.mainHandle >= 0) return 0;
  f.staticBuffer = static_cast<char*>(AllocNear(kStaticBufferSize));
  f.staticUses = 0;
  f.held = HeldString::None;
  f.preload.clear();
  // When neither file is quilsys.ctx, GetString sends ids up to 4000 to the program file as well.
  // Preloading still reads the main file.
  f.programOnly = !IsMainFileName(mainPath) && !IsMainFileName(programPath);

  f.mainPath = mainPath;
  f.mainHandle = OpenReserved(mainPath);
  if (f.mainHandle < 0) {
    FailStrings(FormatText("Strings initialization failure\n%s\n%s", f.mainPath.c_str(),
                           RunTimeError().c_str()));
  }
  f.programPath.clear();
  if (!programPath.empty()) {
    // Opened only to prove that it can be; between lookups the program file takes up no handle.
    int probe = OpenReserved(programPath);
    if (probe < 0) {
      FailStrings(FormatText("Strings initialization failure\nInvalid application string file %s",
                             std::string(programPath).c_str()));
    }
    CloseReserved(probe);
    f.programPath = programPath;
  }
  for (std::uint16_t id : preload) {
    if (id == 0) break;
    std::uint16_t length = 0;
    std::array<std::uint8_t, 32> first{};
    int result = LocateString(f.mainHandle, id, &length, false, first);
    // Stricter than GetString: an id asked for in advance must exist, so a missing one is fatal
    // here.
    if (result == -2) {
      FailStrings(FormatText("Strings initialization failure\nInvalid string id %d", id));
    }
    if (result == -3) {
      FailStrings(FormatText("Strings initialization failure\nInvalid string length %hd\n%s\nstring # %d",
                             static_cast<short>(length), f.mainPath.c_str(), id));
    }
    char* text = nullptr;
    if (result == 0) {
      // Even a short text gets its own block, because the static buffer would be overwritten by
      // the next get.
      text = static_cast<char*>(Alloc_block(length));
      std::uint16_t head = std::min(length, kFirstTextBytes);
      std::memcpy(text, first.data() + 2, head);
      if (length > head && dosfs::Read(f.mainHandle, text + head, length - head) !=
                               static_cast<long>(length - head)) {
        FreeFar(text);
        // Joins the failures of LocateString, so that both are reported by the same message below.
        result = -1;
      } else {
        text[length - 1] = '\0';
        // Listed only once it is complete; a block whose read failed has been freed already and
        // must not reach the list.
        f.preload.push_back(PreloadedString{id, text});
      }
    }
    if (result == -1) {
      FailStrings(FormatText("Strings initialization failure\n%s\n%s\nstring # %d",
                             f.mainPath.c_str(), RunTimeError().c_str(), id));
    }
  }
  if (IsMainFileName(mainPath)) {
    // This check has to come last, since StringText needs the open main file and the static
    // buffer.
    if (StringText(kYesStringId).empty() || StringText(kNoStringId).empty()) FailStrings("String Error: Unable to get Yes/No string");
  }
  return 0;
}

bool StringFilesOpen() { return Files().mainHandle >= 0; }

// Works at any stage of a half-finished opening and when called twice, because each handle,
// pointer and list is tested or emptied. FailStrings relies on this.
void CloseStringFiles() {
  StringFileState& f = Files();
  if (f.mainHandle >= 0) CloseReserved(f.mainHandle);
  f.mainHandle = -1;
  // Moves a text still held to the orphan lists, so the loops below free held and orphaned blocks
  // alike. Pointers from earlier gets end their life here.
  SetAsideHeld();
  for (char* block : f.orphanFar) FreeFar(block);
  for (char* block : f.orphanNear) FreeNear(block);
  f.orphanFar.clear();
  f.orphanNear.clear();
  for (const PreloadedString& p : f.preload) FreeFar(p.text);
  f.preload.clear();
  if (f.offsetTable != nullptr) FreeFar(f.offsetTable);
  f.offsetTable = nullptr;
  if (f.staticBuffer != nullptr) FreeNear(f.staticBuffer);
  f.staticBuffer = nullptr;
  f.staticUses = 0;
  f.programPath.clear();
}

const char* GetString(int id) {
  StringFileState& f = Files();
  if (f.mainHandle < 0) return kEmpty;
  // Comes before the lookup, so a long text that was not released stays readable, while a short
  // one is lost to the next short string.
  SetAsideHeld();
  bool program = id > kHighestStringId || f.programOnly;
  // Id 4005 becomes entry 5 of the program file. In a session that uses only the program file, id
  // 5 reaches the same entry.
  int localId = id > kHighestStringId ? id - kHighestStringId : id;
  int handle = f.mainHandle;
  if (program) {
    // An id that belongs to a program file is fatal when none was named, unlike an id that merely
    // has no text.
    if (f.programPath.empty()) FailStrings(FormatText("Invalid string id %d", id));
    handle = OpenReserved(f.programPath);
    std::uint8_t entry[4];
    if (handle < 0 || !ReadAt(handle, 0, entry, sizeof entry)) {
      // Saved before the close below, for the same reason as in ReadString.
      int code = dosfs::LastError();
      if (handle >= 0) CloseReserved(handle);
      FailStrings(FormatText("Error: %d %s\nFile: %s\nstringid: %d", code,
                             dosfs::ErrorText(code), f.programPath.c_str(), id));
    }
    std::uint32_t highest = GetLe32(entry);
    // The table has 4001 entries: a larger highest id would send lookups beyond it.
    if (highest > static_cast<std::uint32_t>(kHighestStringId)) {
      CloseReserved(handle);
      FailStrings(FormatText("Strings initialization failure\nInvalid application string file %s",
                             f.programPath.c_str()));
    }
    // Ids past the highest one in the file read as empty; the handle must still be closed, as the
    // file is open by now.
    if (localId < 1 || static_cast<std::uint32_t>(localId) > highest) {
      CloseReserved(handle);
      return Hold(HeldString::Empty, nullptr, kEmpty);
    }
  } else if (localId < 1 || localId > kHighestStringId) {
    return Hold(HeldString::Empty, nullptr, kEmpty);
  } else {
    // Only main-file ids are served from memory. The text stays the property of the preload list,
    // so releasing it frees nothing.
    for (const PreloadedString& p : f.preload) {
      if (p.id == localId) return Hold(HeldString::Preloaded, nullptr, p.text);
    }
  }
  bool isStatic = false;
  char* text = const_cast<char*>(ReadString(handle, localId, id, program, &isStatic));
  // ReadString closes the program file only on its fatal paths, so after a normal return it is
  // closed here.
  if (program) CloseReserved(handle);
  if (text == nullptr) return Hold(HeldString::Empty, nullptr, kEmpty);
  if (isStatic) {
    ++f.staticUses;
    return Hold(HeldString::Static, nullptr, text);
  }
  return Hold(HeldString::Far, text, text);
}

const char* GetStringCopy(int id) {
  StringFileState& f = Files();
  const char* text = GetString(id);
  // A static text already lies in near memory and an empty one is a constant, so only far and
  // preloaded texts are copied.
  if (f.held != HeldString::Far && f.held != HeldString::Preloaded) return text;
  std::size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(AllocNear(static_cast<std::uint16_t>(length)));
  std::memcpy(copy, text, length);
  // A far block has no further reader once it is copied; a preloaded text must stay for later
  // gets.
  if (f.held == HeldString::Far) FreeFar(f.heldBlock);
  return Hold(HeldString::NearCopy, copy, copy);
}

void ReleaseString() {
  StringFileState& f = Files();
  switch (f.held) {
    case HeldString::Static: --f.staticUses; break;
    case HeldString::NearCopy: FreeNear(f.heldBlock); break;
    case HeldString::Far: FreeFar(f.heldBlock); break;
    case HeldString::None:
    case HeldString::Empty:
    case HeldString::Preloaded: break;
  }
  // Resetting the state makes a second release do nothing instead of freeing the block twice.
  f.held = HeldString::None;
  f.heldBlock = nullptr;
}

// The text is copied before the release, which may free its block. Like any get, this ends the
// turn of a string the caller still holds, and a short one may be overwritten.
std::string StringText(int id) {
  std::string text = GetString(id);
  ReleaseString();
  return text;
}

}  // namespace ql::core
