#pragma once

#include <QSize>

#include "shell/dialogbuilder.h"

class QPainter;

namespace qtesk::shell {

// The brushed-metal background, loaded afresh and stretched over the whole client area: both
// directions independently, nearest pixel, nothing kept; on a dense screen the texture drawn twice
// as fine.
void PaintSkin(QPainter& painter, const QSize& client);

// The main dialog's labels, frame and logo: each on the window's plain background, a label's text
// on a flat grey close to the texture's mean colour.
void ChooseMainControlColours(const Controls& controls);

// The About box's labels and logo: no background of their own, the skin shows through.
void ChooseAboutControlColours(const Controls& controls);

}  // namespace qtesk::shell
