// The system menu: the window commands that the frame offers and the items the
// program appends (CMenu::AppendMenu), and what the window commands do. The
// desktop has no such menu, so it opens from a right-click on the dialog's
// background. Window thread only.
#pragma once

#include "framework/qt/handles.h"

#include <functional>

class QPoint;
class QWidget;

// Opens the menu at globalPos over pWindow, whose state says which window
// commands are enabled. The command chosen goes to fnCommand once the menu has
// gone, as the system posts it; never once pWindow has gone.
void PopUpSystemMenu(QWidget* pWindow, const HMENU__& menu, const QPoint& globalPos,
                     std::function<void(UINT_PTR nID)> fnCommand);

// The window command nCommand (SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_MOVE,
// SC_SIZE) carried out on pWindow; any other does nothing. Close is the
// dialog's own: it goes through its tables.
void RunWindowCommand(QWidget* pWindow, UINT_PTR nCommand);
