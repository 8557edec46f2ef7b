#pragma once

#include <string>
#include <vector>

// Marks a text that the shell shows translated, for Qt's translation tools, which read it here
// in the context of the dialog that shows it. The text itself stays the English one.
#define QTESK_TRANSLATABLE(context, text) text

namespace qtesk::resources {

// The dialogs' layouts as data: positions and sizes in dialog units of the template's font.

enum class ControlKind {
    Text,         // a left-aligned label, words wrap
    CentredText,  // a centred label, words wrap
    Frame,        // an empty grey rectangle with a sunken edge
    Picture,      // a bitmap at its own size
    PushButton,
    DefaultButton,  // the push button that Enter activates
    PushToggle,     // a checkable push button that stays down while checked
    ProgressBar,
    Edit,
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Text;
    std::string text;  // for a picture, the bitmap's name; empty for a frame or a bar
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    bool visible = true;
    bool tabStop = false;
};

struct DialogTemplate {
    std::string caption;
    int cx = 0;
    int cy = 0;
    std::string fontName;
    int pointSize = 8;
    bool resizable = false;
    std::vector<ControlTemplate> controls;  // creation, tab and stacking order
};

// The template of DLG_MAIN, DLG_DIMENSIONS or DLG_ABOUT. Any other id is a mistake in the code
// that asks, not a failure to report: it throws std::out_of_range, which nothing catches.
const DialogTemplate& FindDialogTemplate(int id);

}  // namespace qtesk::resources
