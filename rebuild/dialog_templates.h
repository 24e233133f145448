// The ten dialog templates of mendqlw, held in code (dialog units, system font). They carry
// no texts: each dialog procedure fills its controls from the string files when it starts.
#pragma once

namespace ql::rebuild {

// Registers "Mend1Dlg" .. "Mend6Dlg", "Mend9Dlg", "MndOptDlg", "MndHlpDlg", "MndPathDlg".
void RegisterRebuildTemplates();

}  // namespace ql::rebuild
