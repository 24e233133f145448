// The entry points of the DOS library. The DOS utilities reach the dataset only through
// them: every entry makes the caller's session current (session_table.h), arms the recovery
// point, so that a fatal error anywhere below returns its negative code from the entry
// instead of ending the program, applies the rules of the DOS library and then calls the
// data-access, full-text and storage libraries.
//
// Results: 0 success; -1 the operation failed or found nothing (ApiGetErrorCode tells more:
// -101 after a failed find or seek, an engine code, -110 for a record another user changed);
// any other negative value is one of the codes below, or a fatal code of the library (-2 to
// -25), whose text ApiGetErrorText gives; positive values only where an entry says so.
//
// Records are display-form buffers of their table's full record length (a shorter buffer is
// refused with -3). Text buffers are written within their size and always terminated.
// Tables 6 COMMENT, 11 CONTROL, 12 WORDS and 14 REQUESTS cannot be found, sought, read or
// added through these entries (-5); the USERS credential field is stored scrambled and
// handed to the caller in clear text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "storage/document_events.h"

namespace ql::dos {

inline constexpr int kApiFailed = -1;
inline constexpr int kApiOutOfMemory = -2;
inline constexpr int kApiBadParameter = -3;         // text 768 (not for ApiConvertText)
inline constexpr int kApiTableRefused = -5;         // text 770
inline constexpr int kApiPathNotBuildable = -12;    // the path builder's text
inline constexpr int kApiCannotOpenDataset = -13;   // text 777
inline constexpr int kApiSearchAlreadyHeld = -14;   // text 778
inline constexpr int kApiStringsFailed = -15;       // "Error Initializing Strings"
inline constexpr int kApiDocumentInUse = -16;       // text 780 when editing was asked
inline constexpr int kApiOtherDocumentHeld = -17;   // text 781
inline constexpr int kApiDocumentNotHeld = -18;     // text 782
inline constexpr int kApiTooManyHits = -19;         // text 783
inline constexpr int kApiFailedWithText = -22;      // the failing operation's text
inline constexpr int kApiNoFreeSession = -25;
inline constexpr int kApiNotInitialised = -112;

// ---- The library in a session ----------------------------------------------------------

// Initialises the library in the current session: the session context (items 4 and 43 hold
// the data path, at most 68 characters), the string files (main file, the program's own or
// empty for none), the connection (open_connection) and the sign-on of the user (empty: the
// default user "(API)", who may see every document). 0, -2, -3 (the user is not in USERS, or
// the data path does not fit), -13 (the dataset cannot be opened), -15. OpenSession
// (session_table.h) is the usual way in.
int ApiInitialize(std::string_view dataPath, std::string_view mainStringFile,
                  std::string_view programStringFile, std::string_view userId);
// Closes the connection and the string files and frees the session context. 0, or -112
// when the library is not initialised in this session.
int ApiTerminate();

// ---- Records ---------------------------------------------------------------------------

// Exact find by key `index` (1..3) built from the buffer. A WORKSTATION find of this
// screen's default id ("(MONO)" or "(COLOR)", workstation.h) that finds no record answers 0
// with the built-in defaults; the next ApiUpdateRecord of that record then adds it.
int ApiFindRecord(int table, int index, std::span<std::uint8_t> record);
// Positions the index at the first key not below the one built from the buffer; reads
// nothing. 0 when an equal key exists, else -1.
int ApiSeekRecord(int table, int index, std::span<std::uint8_t> record);
// The current record of the table again; after a failed find, the next one in key order.
int ApiRereadRecord(int table, std::span<std::uint8_t> record);
// The next record along the index: the request's status (non-zero at the end).
int ApiNextRecord(int table, int index, std::span<std::uint8_t> record);
// Adds through the table operations (journal, cascades, indexing). A PROFILES record gets
// format 400 and no word list of its own.
int ApiAddRecord(int table, std::span<std::uint8_t> record);
// Checked update: -1 with -110 as the error code when another user changed the record.
// Any table may be updated.
int ApiUpdateRecord(int table, std::span<std::uint8_t> before, std::span<std::uint8_t> after);

// The CONTROL record the connection read (395 bytes; a shorter buffer gets its first bytes).
int ApiGetControlRecord(std::span<std::uint8_t> buffer);
// Reads the WORKSTATION record of `id` (at most 8 characters) and makes it the session's
// workstation (context item 44). The find's result: -1 for an unknown id other than this
// screen's default.
int ApiSetWorkstation(std::string_view id);

// ---- Documents -------------------------------------------------------------------------

// Queues a document's text for the indexer: mode 1 index it, mode 0 remove it. -1 when the
// profile is not there, -3 for another mode.
int ApiQueueIndexing(int mode, std::uint32_t document);
// Fills the profile's directory (field 7) and file name (field 8) from the dataset's location
// templates, upper-cased for the DOS operating system. -12 when a location segment refers to
// itself, -22 for any other failure (the builder's text).
int ApiBuildDocPath(std::span<std::uint8_t> profile);
// Runs a document event (storage/document_events.h); its result, but -22 for -2.
int ApiRunDocumentEvent(int event, std::uint32_t document, std::uint16_t version,
                        const storage::DocumentEventArea& area, std::string_view text,
                        bool flag);

// Evaluates a Briskfind query and holds its result: the document numbers in ascending order
// (*hits, valid until ApiFreeSearch), their count, and whether the caller must still check
// each document's security (filtered 0) or need not (1). One result is held at a time:
// -14 while one is. -19 for more hits than `limit`.
int ApiBriskfindSearch(std::string_view query, const std::uint32_t** hits, std::uint32_t limit,
                       std::uint32_t* count, int* filtered);
// Frees the held result; -1 when none is held. The pointer is not used.
int ApiFreeSearch(const std::uint32_t* hits);

// The document's comment text into `text` (at most text.size() - 1 characters, terminated).
// With `edit` the document is also held for editing (its in-use letter set), until
// ApiPutComment of the same document. -16 when the document is in use (with `edit` nothing
// is read), -17 while another document is held.
int ApiGetComment(std::uint32_t document, std::span<char> text, bool edit);
// Writes the comment text of the held document and releases it; an empty text removes the
// comment. -3 for document 0, -18 when the document is not the held one.
int ApiPutComment(std::uint32_t document, std::string_view text);

// ---- Strings, errors, file slots and text helpers --------------------------------------

// Copies string `id` of the string files (cut to text.size() - 1); the string's full length.
int ApiGetString(int id, std::span<char> text);
// The text of the last failure (cut to text.size() - 1). 0.
int ApiGetErrorText(std::span<char> text);
// The last error code of the session.
int ApiGetErrorCode();
// Reserves one place of the session's open-file list for a file the caller opens itself, or
// gives one of the caller's reservations back. 0, or -1 (nothing to give back).
int ApiRequestHandle();
int ApiReleaseHandle();

// In place, no session needed: upper case; mode 1 DOS code page to ANSI, mode 2 ANSI to
// the DOS code page (-3 for another mode); collation values.
int ApiUpperText(std::string& text);
int ApiConvertText(int mode, std::string& text);
int ApiCollateText(std::string& text);
// Appends a backslash to a path that is empty or does not end in one; the length before.
std::size_t AppendBackslash(std::string& path);

// ---- Entries of the import utility -----------------------------------------------------

// The next document number of the dataset: 0, or the library's code (-1 when the counter
// answered no number).
int NewDocumentNumber(std::uint32_t& number);

// Takes back a document that an import made and must not keep: the profile is deleted
// through the table operations (its file through the delete event, its words from the
// index, its comments and its compound group with it) and the queue entry for its text goes
// too, unless an indexer has already taken it. 0; 1 when the profile went but its file could
// not be deleted; -1 when the profile is not there or the delete was refused; a fatal code.
int RemoveImportedDocument(std::uint32_t document);

}  // namespace ql::dos
