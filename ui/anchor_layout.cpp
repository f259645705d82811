/*
 * Turns each size change into control positions by adding it to the rectangles recorded at
 * registration. SetOwner must precede AddControl, which converts coordinates through the owner,
 * and Init must precede any resize with controls registered, since OnSize measures the change from
 * Init's rectangle.
 */
#include "ui/anchor_layout.h"

void CAnchorLayout::SetOwner(CWnd* pOwner)
{
    m_pOwner = pOwner;
}

void CAnchorLayout::Init(const RECT* pClientRect)
{
    m_rcInitial = *pClientRect;
    m_bInitialised = true;
}

void CAnchorLayout::AddControl(CWnd* pWnd, float fXRatio, float fYRatio, int nAnchor)
{
    RECT rc = {0, 0, 0, 0};
    pWnd->GetWindowRect(&rc);
    m_pOwner->ScreenToClient(&rc);
    m_items.push_back({pWnd, fXRatio, fYRatio, rc, nAnchor});
}

CAnchorLayout::Placement CAnchorLayout::PlaceItem(const AnchorItem& item, int dw, int dh)
{
    const RECT& rc = item.rcBase;
    const float fdw = static_cast<float>(dw);
    const float fdh = static_cast<float>(dh);
    // Formed in double and truncated toward zero, as a cast does.
    const int nWidth =
        static_cast<int>(static_cast<double>(item.fXRatio) * fdw + (rc.right - rc.left));
    const int nHeight =
        static_cast<int>((rc.bottom - rc.top) + static_cast<double>(item.fYRatio) * fdh);

    int x = rc.left;
    int y = rc.top;
    // The distance to the right edge is kept: with left 10, right 110, dw 50 and ratio 0, x is 110
    // + 50 - 100 = 60.
    if (item.nAnchor == ANCHOR_TOP_RIGHT || item.nAnchor == ANCHOR_BOTTOM_RIGHT)
        x = rc.right + dw - nWidth;
    if (item.nAnchor == ANCHOR_BOTTOM_LEFT || item.nAnchor == ANCHOR_BOTTOM_RIGHT)
        y = rc.bottom + dh - nHeight;
    return {x, y, nWidth, nHeight};
}

void CAnchorLayout::OnSize(UINT, int cx, int cy)
{
    const int dw = cx - (m_rcInitial.right - m_rcInitial.left);
    const int dh = cy - (m_rcInitial.bottom - m_rcInitial.top);
    // A size arriving before any control is registered moves nothing.
    for (const AnchorItem& item : m_items)
    {
        const Placement place = PlaceItem(item, dw, dh);
        item.pWnd->MoveWindow(place.x, place.y, place.nWidth, place.nHeight, TRUE);
        item.pWnd->InvalidateRect(nullptr, FALSE);
    }
}

void CAnchorLayout::OnGetMinMaxInfo(MINMAXINFO* pInfo)
{
    // Until Init the rectangle is all zeros, so the minimum passed in stands.
    if (!m_bInitialised)
        return;
    pInfo->ptMinTrackSize.x = m_rcInitial.right - m_rcInitial.left;
    pInfo->ptMinTrackSize.y = m_rcInitial.bottom - m_rcInitial.top;
}
