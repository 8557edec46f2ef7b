#include "shell/dialogunits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

namespace qtesk::shell {

namespace {

// To the nearest pixel, halves up, as the dialogs' sizes were laid out for.
int Scale(int units, int base, int divisor) {
    return static_cast<int>((static_cast<long long>(units) * base * 2 + divisor) / (2 * divisor));
}

}  // namespace

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
    // Each edge on its own, so that controls that meet in dialog units meet on the screen.
    const int left = Scale(x, baseX, 4);
    const int top = Scale(y, baseY, 8);
    return QRect(left, top, Scale(x + width, baseX, 4) - left, Scale(y + height, baseY, 8) - top);
}

QFont DialogFont() {
    const QString family = QStringLiteral("MS Sans Serif");
    QFont font;
    if (QFontDatabase::hasFamily(family)) {
        font.setFamily(family);
    } else {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSize(8);
    return font;
}

DialogUnits MeasureDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

}  // namespace qtesk::shell
