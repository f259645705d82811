// The program's resources, read from the compiled resource script that the
// program embeds (:/kelomd5.res), the way the system reads an executable's.
// Read once, on first use, on the window thread. The build made them, so one
// that cannot be read stops the program with a message.
#pragma once

#include "framework/afx.h"

#include <QIcon>

struct DLGTEMPLATEEX;

// Null when there is no such template.
const DLGTEMPLATEEX* FindDialogTemplate(UINT nID);
// A null icon when there is no such icon group.
QIcon ResourceIcon(UINT nID);
