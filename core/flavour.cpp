/*
 * Keeps a pointer to one of two constant flavours and switches it on request.
 */
#include "core/flavour.h"

namespace ql::core {

namespace {
const Flavour* g_flavour = &kWindowsFlavour;
}  // namespace

const Flavour& CurrentFlavour() { return *g_flavour; }

void SetFlavour(BuildKind kind) {
  g_flavour = kind == BuildKind::Dos ? &kDosFlavour : &kWindowsFlavour;
}

}  // namespace ql::core
