#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <string>

namespace qtesk::shell {

// The program's pictures, compiled in; null for a name it does not hold. For a screen of at
// least 1.5 device pixels per logical pixel, the picture drawn twice as fine where there is one:
// with a device pixel ratio of 2, so that it covers as many logical pixels.
QImage LoadPicture(const std::string& name, qreal ratio = 1);
// For the application's screens: the finer picture when the densest of them asks for it.
QPixmap PictureForScreens(const std::string& name);

// The window's icon: the desktop's icon theme's, and the program's own where the theme has none.
QIcon AppIcon();

}  // namespace qtesk::shell
