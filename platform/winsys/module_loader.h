// The module loader: the named libraries a program loads at run time.
//
// Two kinds of module answer LoadLibrary:
//  - stand-ins registered in the process (RegisterModule): a name and a table of procedures,
//    each with a name, an ordinal, or both;
//  - shared objects found by name: "CVCALLS.DLL" is looked for as "cvcalls.so" (any case) in
//    the directory the name gives, else the executable's directory, else the Windows
//    directory. A named procedure is the symbol of that name; ordinal N is the symbol
//    "ql_ordinal_N".
// Names are matched by their base name without extension and without regard to case, so
// "c:\\bin\\CvCalls.dll" and "cvcalls" are the same module.
//
// As on the old loader, LoadLibrary answers a handle of at least 32, or an error code below
// 32: 2 file not found, 3 path not found, 11 not a loadable module. A module loaded twice
// has one handle and a usage count; FreeLibrary unloads it when the count reaches 0.
// A stand-in's procedure named "LibMain" (BOOL (HINSTANCE)) runs when the module is loaded
// and one named "WEP" (int (int)) just before it is unloaded, as a library's entry and exit
// procedures did, so that a stand-in can register its window classes while it is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winsys/types.h"

namespace ql::winsys {

// Procedures travel as an untyped function pointer; the caller casts it to the procedure's
// own signature, as it did with the old loader.
using FARPROC = void (*)();

template <typename F>
FARPROC AsFarProc(F* procedure) {
  return reinterpret_cast<FARPROC>(procedure);
}

struct ModuleProcedure {
  std::string name;           // empty: reached by ordinal only
  std::uint16_t ordinal = 0;  // 0: reached by name only
  FARPROC address = nullptr;
};

constexpr HINSTANCE kLoadFileNotFound = 2;
constexpr HINSTANCE kLoadPathNotFound = 3;
constexpr HINSTANCE kLoadInvalidModule = 11;

// Registers (or replaces) an in-process stand-in module.
void RegisterModule(const std::string& name, std::vector<ModuleProcedure> procedures);
void UnregisterModule(const std::string& name);

HINSTANCE LoadLibrary(const std::string& name);
FARPROC GetProcAddress(HINSTANCE module, const std::string& name);
FARPROC GetProcAddress(HINSTANCE module, std::uint16_t ordinal);
void FreeLibrary(HINSTANCE module);
// The usage count of a loaded module, 0 when the handle is not loaded.
int GetModuleUsage(HINSTANCE module);
// The handle of a module already loaded, or 0.
HINSTANCE GetModuleHandle(const std::string& name);
// The program's own path for module 0; a loaded shared object's path; a stand-in's name.
std::string GetModuleFileName(HINSTANCE module);

}  // namespace ql::winsys
