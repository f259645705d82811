// Files dropped from a file manager. The drop names them as file: URLs in
// text/uri-list; the paths are taken from the raw bytes, since a name that is
// not valid UTF-8 does not survive a round trip through QUrl.
#pragma once

#include "framework/afx.h"

#include <string>
#include <vector>

class QMimeData;

// The local paths, in the drop's order; empty when the drop holds none.
std::vector<std::string> DroppedPaths(const QMimeData* pMimeData);
// A drop handle for the paths; AfxDragFinish releases it.
HDROP CreateDrop(std::vector<std::string> paths);
