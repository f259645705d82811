// The dialog as a drop target for files from a file manager, which the system
// is on Windows. The drop names them as file: addresses in text/uri-list; the
// paths are taken from the raw bytes, since a name that is not valid UTF-8 does
// not survive a round trip through QUrl. Window thread only.
#pragma once

#include <string>
#include <vector>

class QDropEvent;
class QMimeData;

// The local paths, in the drop's order; empty when the drop holds none.
std::vector<std::string> DroppedPaths(const QMimeData* pMimeData);
// Answers a drag's sender as it enters, moves or drops: a drag that names local
// files is taken as a copy, whatever the sender proposed (a move would have it
// remove what it sent); any other is refused, so the sender shows it was not
// taken. The paths taken.
std::vector<std::string> TakeDrop(QDropEvent* pEvent);
