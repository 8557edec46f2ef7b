#pragma once

#include <QFont>
#include <QRect>
#include <map>

#include "dialogtemplates.h"

class QDialog;
class QWidget;

// Dialog units in pixels: a quarter of the font's average character width across, an eighth of
// its height down.
struct DialogUnits {
    int baseX = 0;
    int baseY = 0;

    QRect ToPixels(int x, int y, int cx, int cy) const;
};

// The template's font, or the platform's sans-serif at the same size where it is missing.
QFont TemplateFont(const DialogTemplate& dialogTemplate);

DialogUnits MeasureDialogUnits(const QFont& font);

// The controls made for a template, by id; controls without one are not listed.
using Controls = std::map<int, QWidget*>;

// Gives the dialog the template's caption, font, client size and controls.
Controls BuildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate);
