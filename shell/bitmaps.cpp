#include "bitmaps.h"

#include "bytestring.h"

QPixmap LoadBitmap(const std::string& name) {
    return QPixmap(QStringLiteral(":/bitmaps/") + TextToQt(name) + QStringLiteral(".bmp"));
}

QIcon LoadAppIcon() {
    return QIcon(QStringLiteral(":/bitmaps/ICON_MAIN.ico"));
}
