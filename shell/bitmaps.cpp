/*
 * Loads pictures from Qt resource paths built from their names, the pixmap by way of the image;
 * the icon's path is fixed.
 */
#include "shell/bitmaps.h"

#include "shell/bytestring.h"

namespace qtesk::shell {

QImage LoadBitmapImage(const std::string& name) {
    return QImage(QStringLiteral(":/bitmaps/") + TextToQt(name) + QStringLiteral(".bmp"));
}

QPixmap LoadBitmap(const std::string& name) {
    return QPixmap::fromImage(LoadBitmapImage(name));
}

QIcon LoadAppIcon() {
    return QIcon(QStringLiteral(":/bitmaps/ICON_MAIN.ico"));
}

}  // namespace qtesk::shell
