#include "dos/dos_library.h"

#include "core/flavour.h"
#include "dos/launcher.h"
#include "fulltext/fulltext_services.h"
#include "storage/document_events.h"
#include "storage/integration_runner.h"

namespace ql::dos {

void StartDosLibrary() {
  core::SetFlavour(core::BuildKind::Dos);
  fulltext::RegisterFullTextServices();
  storage::RegisterDocumentEvents();
  storage::SetApplicationLauncher(&LaunchApplication);
}

}  // namespace ql::dos
