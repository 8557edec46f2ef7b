#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>

// The program's pictures, compiled in; a null pixmap for a name it does not hold.
QPixmap LoadBitmap(const std::string& name);

QIcon LoadAppIcon();
