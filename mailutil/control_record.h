// The cached CONTROL record of the open dataset: read on first use, kept until the dataset
// is closed (CloseDataset drops it), read again on the next use.
#pragma once

#include <cstdint>
#include <span>

namespace ql::mailutil {

// The record (395 bytes). A record the library cannot give logs "ERROR: Can't read control
// file.\n" and the code on standard error and ends the run with exit code 9.
std::span<const std::uint8_t> GetControlRecord();
void FreeControlRecord();

// The given record, or the cached one when none is given.
std::span<const std::uint8_t> ControlRecordOr(std::span<const std::uint8_t> control);

}  // namespace ql::mailutil
