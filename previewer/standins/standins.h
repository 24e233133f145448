// Stand-ins of our own for the outside libraries the viewer-control previewer loads, served
// by the module loader under the names the previewer asks for.
#pragma once

namespace ql::previewer::standins {

// The viewer control SC59VW: loading it registers the window class "SCCVIEWER59", which
// shows a document a page at a time through the previewer's own document reader (plain
// text, both word-processor families, Word documents) and answers the messages of
// previewer/viewer_protocol.h. What it is asked to do outside its window (print, copy) and
// what a find found are transcript lines "viewer ...".
void RegisterViewerStandIn();

// The client's interface library VEVUV, called by ordinal: each call is a transcript line
//   vevuv 16 token="TOKEN" answer=N     (N from QL_VEVUV_ANSWER, default 0: hand back)
//   vevuv 51 answer=0
//   vevuv 13 NUMBER A B C D answer=0
void RegisterInterfaceStandIn();

}  // namespace ql::previewer::standins
