#pragma once

#include <QSize>
#include <vector>

class QWidget;

class QPainter;

namespace qtesk::shell {

// The brushed-metal background, loaded afresh and stretched over the whole client area: both
// directions independently, nearest pixel, nothing kept; on a dense screen the texture drawn twice
// as fine.
void PaintSkin(QPainter& painter, const QSize& client);

// The main dialog's labels, frame and logo: each on the window's plain background, a label's text
// on a flat grey close to the texture's mean colour.
void ChooseMainControlColours(const std::vector<QWidget*>& statics);

// The About box's labels and logo: no background of their own, the skin shows through.
void ChooseAboutControlColours(const std::vector<QWidget*>& statics);

}  // namespace qtesk::shell
