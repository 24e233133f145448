// The string files' part of a database session: the open main file, the program file's
// name, the buffers of the string handed out last and the preloaded texts. A member of
// SessionGlobals; only string_files.cpp reads or writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ql::core {

enum class HeldString { None, Empty, Static, Far, NearCopy, Preloaded };

struct PreloadedString {
  int id;
  char* text;  // far block
};

struct StringFileState {
  int mainHandle = -1;
  std::string mainPath;
  std::uint8_t* offsetTable = nullptr;  // far block of 16004 bytes, read on first lookup
  std::string programPath;
  bool programOnly = false;
  char* staticBuffer = nullptr;
  int staticUses = 0;
  HeldString held = HeldString::None;
  char* heldBlock = nullptr;  // the block of HeldString::Far or HeldString::NearCopy
  // Blocks of a get that was not released before the next get: kept valid until close.
  std::vector<char*> orphanFar;
  std::vector<char*> orphanNear;
  std::vector<PreloadedString> preload;
};

}  // namespace ql::core
