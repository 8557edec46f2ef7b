#pragma once

#include <QFont>
#include <QRect>

namespace qtesk::shell {

// Dialog units in pixels: a quarter of the font's average character width across, an eighth of
// its height down. The dialogs are laid out in them, so that they grow with their font.
struct DialogUnits {
    int baseX = 0;
    int baseY = 0;

    QRect ToPixels(int x, int y, int width, int height) const;
};

// The dialogs' font: 8-point MS Sans Serif, or the platform's sans-serif at that size where it
// is missing.
QFont DialogFont();

DialogUnits MeasureDialogUnits(const QFont& font);

}  // namespace qtesk::shell
