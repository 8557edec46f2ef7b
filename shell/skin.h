#pragma once

#include <QSize>

#include "shell/dialogbuilder.h"

class QPainter;

namespace qtesk::shell {

// The brushed-metal background, loaded afresh and stretched over the whole client area: both
// directions independently, nearest pixel, nothing kept; on a dense screen the texture drawn twice
// as fine.
void PaintSkin(QPainter& painter, const QSize& client);

// The main dialog's statics: the default background, their text on a flat grey close to the
// texture's mean colour.
void ChooseMainControlColors(const Controls& controls);

// The About box's statics: no background of their own, the skin shows through.
void ChooseAboutControlColors(const Controls& controls);

}  // namespace qtesk::shell
