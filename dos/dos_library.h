// The start of a DOS utility: the DOS flavour of the libraries, and the services the DOS
// library connects (the full-text index, document events, the DOS application launcher).
// A utility calls StartDosLibrary first, before any other library call, and binds the DOS
// hook forms (hook_forms.h) in its hooks_<program>.cpp.
#pragma once

namespace ql::dos {

void StartDosLibrary();

}  // namespace ql::dos
