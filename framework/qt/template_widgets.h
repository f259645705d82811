// A dialog template's font, size and controls as Qt widgets, placed as the
// system's dialog manager places them: in dialog units, which come from the
// dialog font's average character width and height. Window thread only.
#pragma once

#include <QFont>
#include <QRect>

#include <functional>

class QWidget;
struct DLGTEMPLATEEX;
struct DLGITEMTEMPLATEEX;

// Dialog units to pixels for one font: a quarter of its average character
// width across, an eighth of its height down.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont& font);
    QRect ToPixels(int x, int y, int cx, int cy) const;

private:
    int m_cx;
    int m_cy;
};

// The template's own font; without one, the system's.
QFont TemplateFont(const DLGTEMPLATEEX& dialogTemplate);

// The control an item describes, a child of pDialog at the item's place, found
// by its id (the "controlId" property). A clickable control reports its
// notification codes (BN_CLICKED, STN_CLICKED) to fnNotify. A class this
// program has no use for stops it.
QWidget* CreateControl(QWidget* pDialog, const DLGITEMTEMPLATEEX& item, const DialogUnits& units,
                       std::function<void(int nCode)> fnNotify);
