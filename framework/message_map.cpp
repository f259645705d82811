/*
 * Finds the handler for a message by walking the tables from the object's own class to the root,
 * and runs the first row that matches. The root's table holds no handlers and names no base, so an
 * unmatched message ends there with FALSE.
 */
#include "framework/message_map.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, &entries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

namespace
{
bool Matches(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam)
{
    if (entry.nMessage != message)
        return false;
    if (message != WM_COMMAND)
        return true;
    // wParam 0x000003E9 is id 1001 with code 0; both halves must match.
    return entry.nID == LOWORD(wParam) && entry.nCode == HIWORD(wParam);
}
} // namespace

BOOL CCmdTarget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The most derived table first, so a class overrides what its base handles.
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap;
         pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr)
    {
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfnHandler; ++pEntry)
        {
            if (Matches(*pEntry, message, wParam))
            {
                *pResult = pEntry->pfnHandler(this, wParam, lParam);
                return TRUE;
            }
        }
    }
    return FALSE;
}
