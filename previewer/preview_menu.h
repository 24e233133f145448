// The menu bar of the viewer-control previewer, built from a static table of popups and
// commands whose texts are strings of the string files (command c: string 1745 + c, menu id
// 1000 + c), with hot letters, item numbers and accelerator texts added as the client's own
// menus get them.
#pragma once

#include "platform/winsys/types.h"

namespace ql::previewer {

inline constexpr int kMenuIdBase = 1000;
inline constexpr int kMenuTextBase = 1745;

// The menu bar; its popup titles and item widths are measured with `window`'s font.
winsys::HMENU BuildPreviewMenu(winsys::HWND window);

}  // namespace ql::previewer
