#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <string>

namespace qtesk::shell {

// The program's pictures, compiled in; null for a name it does not hold.
QImage LoadBitmapImage(const std::string& name);
QPixmap LoadBitmap(const std::string& name);

QIcon LoadAppIcon();

}  // namespace qtesk::shell
