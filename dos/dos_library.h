// The start of a DOS utility: the DOS flavour of the libraries, the services the DOS library
// connects (the full-text index, document events, the DOS application launcher), and the
// workstation's network software of QL_NETCONF.
// A utility calls StartDosLibrary first, before any other library call, and binds the DOS
// hook forms (hook_forms.h) in its hooks_<program>.cpp.
#pragma once

namespace ql::dos {

void StartDosLibrary();

}  // namespace ql::dos
