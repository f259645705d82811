// The program's resources, read from the resource script that the program
// embeds under :/resources (with the ids header and the icon files it names).
// Read once, on first use, on the window thread.
#pragma once

#include "framework/afx.h"

#include <QIcon>

struct DialogTemplate;

// Null when the script has no such template.
const DialogTemplate* FindDialogTemplate(UINT nID);
// A null icon when the script names none.
QIcon ResourceIcon(UINT nID);
HICON ResourceIconHandle(UINT nID);
QIcon IconFromHandle(HICON hIcon);
