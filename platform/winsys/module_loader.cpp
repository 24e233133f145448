/*
 * Loads named modules and hands out their procedures, from tables registered in the process or
 * from shared objects opened with dlopen. Names are reduced to an upper-case key, which links the
 * registered tables to the loaded modules; callers hold a numeric handle instead. LoadLibrary
 * tries a module already loaded, then a registered table, then the disk. Later calls tell the two
 * kinds apart by whether the entry has an object pointer. The state is one static object with no
 * locking, so calls from several threads need their own.
 */
#include "platform/winsys/module_loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <map>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/host_paths.h"
#include "platform/winsys/window.h"

namespace ql::winsys {
namespace {

struct LoadedModule {
  std::string key;   // upper-case base name
  std::string path;  // shared object path, or empty for a stand-in
  void* object = nullptr;
  int usage = 0;
};

struct LoaderState {
  std::map<std::string, std::vector<ModuleProcedure>> standIns;  // by key
  std::map<HINSTANCE, LoadedModule> loaded;
  // Handles start well above the error codes, so a caller can tell them apart by value.
  HINSTANCE nextHandle = 0x1000;
};

LoaderState& State() {
  static LoaderState state;
  return state;
}

// "c:\\dir\\CvCalls.DLL" -> "CVCALLS"
std::string ModuleKey(const std::string& name) {
  // The colon counts as a separator, so "c:abc.dll" gives "ABC". The extension is cut after the
  // directory, so a dot in a directory name does no harm. A name such as ".dll" leaves an empty
  // key, which LoadLibrary refuses.
  std::size_t slash = name.find_last_of("/\\:");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  return AnsiUpper(base);
}

// A drive alone is not a directory here: "c:abc.dll" answers empty and gets the default search. A
// file directly under the root answers "/" rather than an empty string.
std::string DirectoryPart(const std::string& name) {
  std::size_t slash = name.find_last_of("/\\");
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : name.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file in dir named key + ".so" in any case, or empty.
std::string FindSharedObject(const std::string& dir, const std::string& key) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  const std::string wanted = key + ".SO";
  while (dirent* e = ::readdir(d)) {
    // key is already in upper case, so raising the entry's name is enough to ignore case. If
    // several names differ only in case, the first one the directory lists wins.
    if (AnsiUpper(e->d_name) == wanted) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

HINSTANCE HandleOf(const std::string& key) {
  for (auto& [handle, m] : State().loaded)
    if (m.key == key) return handle;
  return 0;
}

// Enters the module with a usage of 1, whatever count was passed in. Handles go 0x1000, 0x1010 and
// so on, and unloading does not turn the counter back.
HINSTANCE Admit(LoadedModule m) {
  LoaderState& s = State();
  HINSTANCE h = s.nextHandle;
  s.nextHandle += 0x10;
  m.usage = 1;
  s.loaded[h] = std::move(m);
  return h;
}

FARPROC StandInProcedure(const std::string& key, const std::string& name) {
  auto table = State().standIns.find(key);
  if (table == State().standIns.end()) return nullptr;
  for (const ModuleProcedure& p : table->second)
    if (!p.name.empty() && EqualsNoCase(p.name, name)) return p.address;
  return nullptr;
}

}  // namespace

// A module that is already loaded picks up the new table at once, because its procedures are found
// by key on each request.
void RegisterModule(const std::string& name, std::vector<ModuleProcedure> procedures) {
  State().standIns[ModuleKey(name)] = std::move(procedures);
}

// Handles already given out stay loaded, but their lookups find nothing until the name is
// registered again.
void UnregisterModule(const std::string& name) { State().standIns.erase(ModuleKey(name)); }

HINSTANCE LoadLibrary(const std::string& name) {
  LoaderState& s = State();
  const std::string key = ModuleKey(name);
  if (key.empty()) return kLoadFileNotFound;
  // A second load only raises the count; LibMain does not run again.
  if (HINSTANCE h = HandleOf(key)) {
    ++s.loaded[h].usage;
    return h;
  }
  if (s.standIns.count(key)) {
    // The module is entered before LibMain runs, so its handle already works inside that call.
    const HINSTANCE h = Admit(LoadedModule{key, "", nullptr, 0});
    if (FARPROC entry = StandInProcedure(key, "LibMain")) reinterpret_cast<BOOL (*)(HINSTANCE)>(entry)(h);
    return h;
  }

  std::string path;
  const std::string dir = DirectoryPart(name);
  // A name with a directory is looked for there and nowhere else.
  if (!dir.empty()) {
    std::string hostDir = MatchHostPath(dir);
    if (!IsDirectory(hostDir)) return kLoadPathNotFound;
    path = FindSharedObject(hostDir, key);
  } else {
    path = FindSharedObject(ExecutableDirectory(), key);
    if (path.empty()) path = FindSharedObject(WindowsDirectory(), key);
  }
  if (path.empty()) return kLoadFileNotFound;
  // RTLD_NOW makes an unresolved symbol fail here, as error 11, instead of at a later call.
  // RTLD_LOCAL keeps the object's symbols from resolving those of objects loaded later.
  void* object = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!object) return kLoadInvalidModule;
  return Admit(LoadedModule{key, path, object, 0});
}

FARPROC GetProcAddress(HINSTANCE module, const std::string& name) {
  LoaderState& s = State();
  auto it = s.loaded.find(module);
  if (it == s.loaded.end() || name.empty()) return nullptr;
  if (it->second.object) {
    void* symbol = ::dlsym(it->second.object, name.c_str());
    return reinterpret_cast<FARPROC>(symbol);
  }
  return StandInProcedure(it->second.key, name);
}

FARPROC GetProcAddress(HINSTANCE module, std::uint16_t ordinal) {
  LoaderState& s = State();
  auto it = s.loaded.find(module);
  // Ordinal 0 marks a table entry without an ordinal, so it must not be searched for.
  if (it == s.loaded.end() || ordinal == 0) return nullptr;
  if (it->second.object) {
    const std::string symbol = "ql_ordinal_" + std::to_string(ordinal);
    return reinterpret_cast<FARPROC>(::dlsym(it->second.object, symbol.c_str()));
  }
  auto table = s.standIns.find(it->second.key);
  if (table == s.standIns.end()) return nullptr;
  for (const ModuleProcedure& p : table->second)
    if (p.ordinal == ordinal) return p.address;
  return nullptr;
}

void FreeLibrary(HINSTANCE module) {
  LoaderState& s = State();
  auto it = s.loaded.find(module);
  if (it == s.loaded.end()) return;
  // Only the last release goes further. The entry is erased after WEP returns, so the handle still
  // resolves while that procedure runs.
  if (--it->second.usage > 0) return;
  if (it->second.object) {
    ::dlclose(it->second.object);
  } else if (FARPROC exit = StandInProcedure(it->second.key, "WEP")) {
    reinterpret_cast<int (*)(int)>(exit)(0);
  }
  s.loaded.erase(module);
}

int GetModuleUsage(HINSTANCE module) {
  auto it = State().loaded.find(module);
  return it == State().loaded.end() ? 0 : it->second.usage;
}

HINSTANCE GetModuleHandle(const std::string& name) { return HandleOf(ModuleKey(name)); }

std::string GetModuleFileName(HINSTANCE module) {
  // Module 0 and the program's own instance are answered first, since neither is kept in the table
  // of loaded modules.
  if (module == 0 || module == GetProgramInstance()) return ExecutablePath();
  auto it = State().loaded.find(module);
  if (it == State().loaded.end()) return "";
  return it->second.object ? it->second.path : it->second.key;
}

}  // namespace ql::winsys
