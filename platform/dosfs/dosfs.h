// The DOS file namespace: what the programs asked of DOS and its run-time library (open with
// share modes, region locks, handles, find-first, directories), served from the Linux disk.
//
// Drives. QL_DRIVES maps drive letters to host directories ("C=/;Q=/srv/data"). Unset, C: is
// "/" and the current drive is C: at the host's current directory. Set, the current drive is
// the one whose directory holds the host's current directory (the deepest one), at that place;
// otherwise C: when mapped, else the first drive listed, at its root.
//
// Paths. Names are OEM bytes (QL_CODEPAGE: 437 default, 850, 852, 860, 863, 865) inside the
// programs and UTF-8 on the host. "\" and "/" both separate. "X:" picks a drive, a leading
// separator its root, otherwise the drive's current directory is the start. Trailing dots of
// a name go ("MSG." is MSG); names are not cut to 8.3, so a longer one never aliases another
// file. "." is dropped and ".." climbs one level but never above the drive's root, so no DOS
// path reaches outside the host directory of its drive. Each existing component is found
// without regard to case (the name as given first, then its lower case, then the first match
// in byte order); a name that does not exist yet is created in lower case. Symbolic links on
// the host are followed.
//
// Errors. A call that fails answers -1 (or false / an empty value, as stated) and leaves a
// run-time error number (the `kErr...` constants) in LastError(); a call that succeeds leaves
// LastError() as it was, as the DOS run-time did. errno never carries meaning upward.
//
// Handles are small numbers from 5 upward (0 to 4 are DOS's standard handles and never ours),
// the lowest free one first. At most QL_FILES (default 40) of ours are open at once; one more
// open or Duplicate() fails with 4.
//
// Locks. LockRegion takes a Linux open-file-description lock (F_OFD_SETLK, exclusive) of the
// exact bytes, so outside tools that take fcntl locks on those bytes conflict with us, and two
// handles of one process conflict as two DOS handles did. Read() and Write() refuse with 5 a
// transfer that touches bytes another handle (of any process) has locked, as DOS did with
// SHARE loaded. Closing a handle drops only that handle's locks (all duplicates closed).
//
// Share modes are kept as OFD read locks at reserved offsets far beyond any DOS file position
// (2^62 and up), so they too hold across processes and between handles of one process.
//
// Not thread-safe: the programs are single-threaded, as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::dosfs {

// ---- Run-time error numbers --------------------------------------------------------------
// The numbers of the DOS run-time library that the callers test for.
inline constexpr int kErrNone = 0;
inline constexpr int kErrInvalidFunction = 1;
inline constexpr int kErrFileNotFound = 2;     // the last component does not exist
inline constexpr int kErrPathNotFound = 3;     // a directory on the way does not exist, bad drive
inline constexpr int kErrTooManyOpenFiles = 4;  // no handle left (QL_FILES)
inline constexpr int kErrAccessDenied = 5;     // locked region, share conflict, read-only, exists
inline constexpr int kErrBadHandle = 6;
inline constexpr int kErrNoMemory = 8;
inline constexpr int kErrInvalidAccess = 12;   // bad access or share code
inline constexpr int kErrInvalidDrive = 15;
inline constexpr int kErrCurrentDirectory = 16;  // removing a current directory; also retried
inline constexpr int kErrNotSameDevice = 17;   // rename across drives
inline constexpr int kErrNoMoreFiles = 18;
inline constexpr int kErrInvalidArgument = 19;  // also: the host cannot lock this file
inline constexpr int kErrNoSpace = 28;
inline constexpr int kErrFileExists = 35;      // exclusive create of an existing file
inline constexpr int kErrIo = 40;              // any other host failure

// The run-time error number of the last failing call.
int LastError();
// Sets it, as programs assigned errno (usually to clear it before a call).
void SetLastError(int code);
// A short English text for a run-time error number ("Permission denied", ...).
const char* ErrorText(int code);

// ---- Test seams --------------------------------------------------------------------------
// Which calls an injected error hits.
enum InjectTarget : unsigned {
  kInjectOpen = 1u << 0,    // Open, Create
  kInjectRead = 1u << 1,    // Read
  kInjectWrite = 1u << 2,   // Write
  kInjectLock = 1u << 3,    // LockRegion, UnlockRegion
  kInjectSeek = 1u << 4,    // Seek
  kInjectOther = 1u << 5,   // every other fallible call except Close
  kInjectAll = 0x3Fu,
};
// The next `count` calls among `targets` fail with `code` (5, 16, 19 or any other) before
// they touch anything. A new injection replaces the one pending. Close is never hit.
void InjectError(int code, int count, unsigned targets = kInjectAll);
// Injected failures still pending.
int InjectedErrorsLeft();

// Re-reads QL_DRIVES, QL_FILES and QL_CODEPAGE and resets the current drive and directories
// (open handles stay open). Runs once by itself before the first call of the layer.
void ReloadEnvironment();

// ---- Drives and directories --------------------------------------------------------------
// Drive numbers: 1 = A:, 2 = B:, 3 = C: ... 26 = Z:.
int CurrentDrive();
// Makes a mapped drive current; false (15) for a drive without a mapping.
bool SetCurrentDrive(int drive);
// True when the drive has a host directory.
bool IsDriveMapped(int drive);
// A network redirector's drives: a letter that QL_DRIVES leaves free is given the host
// directory of the share it is redirected to and resolves like any other drive until it is
// detached (at its root to begin with). ReloadEnvironment keeps them. false (15) for a drive
// that QL_DRIVES maps, a number outside 1..26 or a directory that is not absolute.
bool AttachNetworkDrive(int drive, std::string_view hostDirectory);
void DetachNetworkDrive(int drive);
// The current directory of a drive (0 = the current drive) without drive and leading "\",
// components joined by "\" as they are named on disk, in OEM bytes ("" at the root), as DOS
// function 47h answered; nullopt (15) for an unmapped drive.
std::optional<std::string> CurrentDirectory(int drive = 0);
// Changes the current directory of the path's drive (not the current drive), as chdir did;
// false with 3 when the directory does not exist.
bool ChangeDirectory(std::string_view dosPath);
// The full DOS form of a path: "C:\DATA\PROFILES.DAT", components as named on disk (a
// missing last component in lower case, as it would be created), separators "\". nullopt
// with 3 when the way is missing.
std::optional<std::string> TrueName(std::string_view dosPath);
// The host path a DOS path names (UTF-8), existing or to be created; nullopt with 2/3.
// `mustExist` asks 2 for a missing last component.
std::optional<std::string> HostPath(std::string_view dosPath, bool mustExist = false);
// The DOS path of an absolute host path (UTF-8): the drive whose directory holds it (the
// deepest), then its components as named on disk, in OEM bytes. nullopt when no drive holds
// it or a name has no OEM form.
std::optional<std::string> DosPathOfHostPath(std::string_view hostPath);
// The full DOS path of the running program, as DOS handed it to the program.
std::optional<std::string> ProgramPath();

// The code page of QL_CODEPAGE (437, 850, 852, 860, 863 or 865), as DOS function 6601h.
int GlobalCodePage();
// OEM bytes of the global code page to UTF-8 and back (glibc iconv). OemToUtf8 always
// succeeds (bytes without a character become "?"); Utf8ToOem answers nullopt for a character
// that the code page lacks, so such host names cannot be named or found. Without the host's
// iconv tables both pass bytes through unchanged.
std::string OemToUtf8(std::string_view oem);
// Appends one Unicode code point to UTF-8 text (the host's form of every name and text).
void AppendUtf8(std::string& out, char32_t codePoint);
std::optional<std::string> Utf8ToOem(std::string_view utf8);
// The same; on failure `why` names the first character the code page lacks, or the first
// byte that is not UTF-8.
std::optional<std::string> Utf8ToOem(std::string_view utf8, std::string* why);

// ---- Opening and closing -----------------------------------------------------------------
// Access and creation flags of Open, as the run-time's sopen took them.
enum OpenFlag : unsigned {
  kRead = 0,         // access: read only
  kWrite = 1,        // access: write only
  kReadWrite = 2,    // access: read and write
  kAccessMask = 3,
  kCreate = 0x100,     // create when missing (lower-case name)
  kTruncate = 0x200,   // cut to 0 bytes when opened
  kExclusive = 0x400,  // with kCreate: fail with 35 when the file exists
  kAppend = 0x800,     // every write goes to the end of the file
};
// Share (deny) modes of the DOS open. Compatibility mode is kept as deny none.
enum class Share { kCompatibility, kDenyReadWrite, kDenyWrite, kDenyRead, kDenyNone };

// Opens a file; answers the handle or -1: 2 / 3 missing, 4 no handle left, 5 share conflict,
// read-only file opened for writing, or a directory; 35 exclusive create of an existing file;
// 12 bad flags. A share conflict: my access against another open's deny mode, or my deny mode
// against another open's access, whichever handle or process holds it.
int Open(std::string_view dosPath, unsigned flags, Share share = Share::kDenyNone);
// DOS create (3Ch): create or truncate, read and write, compatibility mode.
int Create(std::string_view dosPath);
// Closes a handle; its locks go when its last duplicate closes. false with 6 for a bad one.
bool Close(int handle);
// DOS 45h: another handle on the same open file (shared position and locks). The record
// engine's free-handle test: -1 with 4 when no handle is left.
int Duplicate(int handle);
// Handles open now (duplicates count), and the limit.
int OpenHandleCount();
int HandleLimit();

// ---- Transfers ---------------------------------------------------------------------------
// Read and write at the handle's position, moving it; answer the bytes moved or -1. Bytes
// that another handle holds locked make the whole transfer fail with 5 (nothing moved). A
// read at or past the end answers 0. Writing past the end zero-fills the gap. A write of 0
// bytes changes nothing (ChangeSize sets a size).
long Read(int handle, void* buffer, std::uint32_t count);
long Write(int handle, const void* buffer, std::uint32_t count);
// Write() of bytes that a transfer of this handle found free of other handles' locks while
// the caller held, as it still does, the lock of the format that guards them (an index
// header for its nodes, a record for the slot it owns): programs read or write such bytes
// only under that lock, so the kernel is not asked again within the one locked operation
// (a lock that guards no transfer, as an opener's probe of byte 0, no longer stops it).
long WriteFoundFree(int handle, const void* buffer, std::uint32_t count);
// origin 0 from the start, 1 from the position, 2 from the end; the new position or -1
// (19 before byte 0 or beyond 4 GiB - 1).
long long Seek(int handle, long long offset, int origin);
// The size of the open file, or -1.
long long FileLength(int handle);
// Sets the size of the open file (cut or zero-extended), as chsize; the handle must allow
// writing (5 otherwise).
bool ChangeSize(int handle, std::uint32_t size);

// ---- Region locks ------------------------------------------------------------------------
// Locks bytes offset .. offset + length - 1 for this handle, exclusively. Fails at once (no
// waiting) with 5 when another handle or an outside fcntl lock holds any of them, or when
// this handle already holds an overlapping region (DOS locks do not nest); 19 for length 0,
// a region beyond 4 GiB, or a file system that cannot lock.
bool LockRegion(int handle, std::uint32_t offset, std::uint32_t length);
// Unlocks a region this handle locked with exactly this offset and length (5 otherwise).
bool UnlockRegion(int handle, std::uint32_t offset, std::uint32_t length);

// ---- Names, dates and attributes ---------------------------------------------------------
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// Renames or moves a file or directory on one drive; fails with 5 when the target exists,
// 17 across drives, 2 / 3 when the source or the target's directory is missing.
bool RenameFile(std::string_view fromDosPath, std::string_view toDosPath);
// Deletes a file; 5 for a directory or a read-only file, 2 / 3 when missing.
bool DeleteFile(std::string_view dosPath);
// Makes a directory (lower-case name); 5 when the name exists, 3 when the way is missing.
bool MakeDirectory(std::string_view dosPath);
// Removes an empty directory; 5 when not empty or a drive root, 16 when it is the current
// directory of its drive, 3 when missing.
bool RemoveDirectory(std::string_view dosPath);
// Attributes of a file or directory (read-only, directory, archive for files); nullopt 2 / 3.
// Read-only is a file without any write permission bit.
std::optional<std::uint8_t> GetFileAttributes(std::string_view dosPath);
// Sets the read-only attribute (other bits are ignored): clears every write permission bit,
// or gives the owner's back.
bool SetFileAttributes(std::string_view dosPath, std::uint8_t attributes);
// The last change of an open file as DOS date and time words (local time):
// date = (year - 1980) << 9 | month << 5 | day, time = hour << 11 | minute << 5 | second / 2.
struct DosDateTime {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};
std::optional<DosDateTime> GetFileTime(int handle);
bool SetFileTime(int handle, DosDateTime when);
// Conversions of the words to and from Unix seconds (local time).
DosDateTime ToDosDateTime(std::int64_t unixSeconds);
std::int64_t FromDosDateTime(DosDateTime when);

// ---- Find first / next -------------------------------------------------------------------
// One directory search, as the DOS disk transfer area kept it. The entries are taken when
// FindFirst runs and handed out sorted by name.
struct FindData {
  std::string name;            // as on disk, in OEM bytes
  std::uint8_t attributes = 0;
  DosDateTime when;
  std::uint32_t size = 0;
  // The search itself; callers leave it alone.
  std::vector<FindData> pending;
  std::size_t next = 0;
};
// Searches the directory of a pattern whose last component may hold DOS wildcards, matched
// on the 8.3 form as DOS did: "*" fills the rest of the name or extension with "?", "?" also
// matches the blanks after a short name, "*." takes only names without an extension, "*.*"
// all. Names that are not valid 8.3 names (or not OEM text) are not seen. Files with the
// hidden, system or directory attribute come only when `attributes` asks for them; "." and
// ".." never do. false with 2 when nothing matches (3 when the directory is missing).
bool FindFirst(std::string_view dosPattern, std::uint8_t attributes, FindData& data);
// The next entry; false with 18 when there is none.
bool FindNext(FindData& data);
// Whether an 8.3 name matches a DOS pattern (both OEM bytes; case-blind), as FindFirst does.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

}  // namespace ql::dosfs
