#pragma once

#include <QProxyStyle>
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

// The main window's buttons as the application's style draws them, but for the keyboard focus:
// a ring of its own inside the face, in black or white, whichever stands out more against that
// face, rather than the outline the style gives the default button too. Like the style's own,
// it is drawn only once the keyboard has moved the focus.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT

public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

// The About box's labels and logo: no background of their own, the skin shows through.
void ChooseAboutControlColours(const std::vector<QWidget*>& statics);

}  // namespace qtesk::shell
