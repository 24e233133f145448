#include "dos/dos_library.h"

#include "core/flavour.h"
#include "dos/launcher.h"
#include "fulltext/fulltext_services.h"
#include "platform/net/resident_programs.h"
#include "storage/document_events.h"
#include "storage/integration_runner.h"

namespace ql::dos {

void StartDosLibrary() {
  core::SetFlavour(core::BuildKind::Dos);
  fulltext::RegisterFullTextServices();
  storage::RegisterDocumentEvents();
  storage::SetApplicationLauncher(&LaunchApplication);
  // The workstation's network software was loaded before the utility started, so drives it
  // redirected earlier are there from the first file call on.
  net::EnsureResidentPrograms();
}

}  // namespace ql::dos
