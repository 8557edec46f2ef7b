#include "shell/pictures.h"

#include <QGuiApplication>

#include "shell/bytestring.h"

namespace qtesk::shell {

QImage LoadPicture(const std::string& name, qreal ratio) {
    const QString path = QStringLiteral(":/bitmaps/") + TextToQt(name);
    // From 1.5 on, the finer picture scaled down comes nearer the screen than the other one
    // scaled up.
    if (ratio >= 1.5) {
        QImage twice(path + QStringLiteral("@2x.png"));
        if (!twice.isNull()) {
            twice.setDevicePixelRatio(2);
            return twice;
        }
    }
    return QImage(path + QStringLiteral(".png"));
}

QPixmap PictureForScreens(const std::string& name) {
    return QPixmap::fromImage(LoadPicture(name, qGuiApp->devicePixelRatio()));
}

QIcon AppIcon() {
    QIcon own;
    own.addFile(QStringLiteral(":/bitmaps/icon-32.png"));
    own.addFile(QStringLiteral(":/bitmaps/icon-48.png"));
    return QIcon::fromTheme(QStringLiteral("qtesk"), own);
}

}  // namespace qtesk::shell
