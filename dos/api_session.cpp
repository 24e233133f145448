// ApiInitialize and ApiTerminate: the library of one session, from its context and string
// files to the signed-on user, and back.
#include <array>
#include <cstring>
#include <vector>

#include "core/connection.h"
#include "core/error_state.h"
#include "core/guarded_allocator.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "dos/api.h"
#include "dos/entry_guard.h"
#include "dos/records.h"
#include "dos/sign_on.h"

namespace ql::dos {
namespace {

// The strings read once when the files open: the localised words the record forms, keys and
// dates ask for on nearly every call.
constexpr std::array<std::uint16_t, 17> kPreloadedStrings = {
    3602, 3603, 3604, 3630, 3631, 3647, 3648, 3649, 3650,
    3666, 3667, 3668, 3702, 3991, 3992, 3993, 0};

constexpr const char* kStringsFailedText = "Error Initializing Strings";

void FreeWorkBlock(DosState& state) {
  if (state.commandWorkBlock != nullptr) core::FreeFar(state.commandWorkBlock);
  state.commandWorkBlock = nullptr;
}

int OpenStrings(std::string_view mainStringFile, std::string_view programStringFile) {
  try {
    core::OpenStringFiles(mainStringFile, programStringFile, kPreloadedStrings);
  } catch (const core::FatalUnwind&) {
    core::SetLastErrorText(kStringsFailedText);
    return kApiStringsFailed;
  }
  return 0;
}

int Initialize(std::string_view dataPath, std::string_view mainStringFile,
               std::string_view programStringFile, std::string_view userId) {
  DosState& state = CurrentDosState();
  if (state.commandWorkBlock == nullptr) {
    auto* block = static_cast<std::uint8_t*>(
        core::Alloc_block(-static_cast<std::int32_t>(kCommandWorkBlockSize)));
    if (block == nullptr) return kApiOutOfMemory;
    std::memset(block, 0, kCommandWorkBlockSize);
    state.commandWorkBlock = block;
  }
  if (!core::ContextExists()) {
    std::vector<std::uint8_t> image(core::ContextSize(), 0);
    core::CreateContext(image);
  }
  // A data path cut to its item would name another dataset.
  if (dataPath.size() >= core::ContextItemSize(core::kCtxConnectString))
    return FailWithString(kBadParameterText, kApiBadParameter);
  core::SetContextText(core::kCtxConnectString, dataPath);
  core::SetContextText(core::kCtxDosConnectString, dataPath);
  if (const int strings = OpenStrings(mainStringFile, programStringFile); strings != 0)
    return strings;
  const int signedOn = SignOnUser(dataPath, userId);
  if (signedOn == 0) {
    state.initialised = true;
    state.mainStringFile = mainStringFile;
    return 0;
  }
  core::CloseStringFiles();
  core::FreeContext();
  FreeWorkBlock(state);
  return signedOn;
}

}  // namespace

int ApiInitialize(std::string_view dataPath, std::string_view mainStringFile,
                  std::string_view programStringFile, std::string_view userId) {
  return Bracketed([&] {
    return Guarded([&] {
      // A second initialisation would leave the first one's connection open.
      if (CurrentDosState().initialised) return FailWithString(kBadParameterText, kApiBadParameter);
      return Initialize(dataPath, mainStringFile, programStringFile, userId);
    });
  });
}

int ApiTerminate() {
  return Bracketed([&] {
    return Guarded([&] {
      DosState& state = CurrentDosState();
      if (!state.initialised) return kApiNotInitialised;
      core::close_connection();
      core::CloseStringFiles();
      core::FreeContext();
      FreeWorkBlock(state);
      state.initialised = false;
      state.mainStringFile.clear();
      state.commentHold = 0;
      return 0;
    });
  });
}

}  // namespace ql::dos
