// Keeps a dialog's controls in proportion as the dialog is resized, and the
// dialog no smaller than it started. Every size change starts again from the
// rectangles the controls had when registered, so nothing drifts over many
// resizes. Window thread only; the layout owns its items, not the windows.
#pragma once

#include "framework/controls.h"

#include <vector>

enum
{
    ANCHOR_TOP_LEFT = 0,
    ANCHOR_BOTTOM_LEFT = 1,
    ANCHOR_TOP_RIGHT = 2,
    ANCHOR_BOTTOM_RIGHT = 3,
};

struct AnchorItem
{
    CWnd* pWnd;
    float fXRatio; // share of the change in client width added to the width
    float fYRatio; // share of the change in client height added to the height
    RECT rcBase;   // at registration, in the owner's client coordinates
    int nAnchor;
};

class CAnchorLayout
{
public:
    void SetOwner(CWnd* pOwner);
    void Init(const RECT* pClientRect);
    // The control must already be attached to its window.
    void AddControl(CWnd* pWnd, float fXRatio, float fYRatio, int nAnchor);
    void OnSize(UINT nType, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* pInfo);

    // Where an item goes when the client area differs from the initial one by
    // dw and dh, in the owner's client coordinates.
    struct Placement
    {
        int x;
        int y;
        int nWidth;
        int nHeight;
    };
    static Placement PlaceItem(const AnchorItem& item, int dw, int dh);

private:
    std::vector<AnchorItem> m_items;
    RECT m_rcInitial = {0, 0, 0, 0};
    CWnd* m_pOwner = nullptr;
    bool m_bInitialised = false;
};
