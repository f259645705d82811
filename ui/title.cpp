/*
 * Defines the one caption string that the window's message boxes share.
 */
#include "ui/title.h"

std::string g_strTitle;
