/*
 * Holds the fixed layouts of three dialogs as constant data and hands them out by dialog id. A
 * layout gives the caption, the size, the font and a list of controls with their ids, kinds, texts
 * and rectangles. The constants are private to this file, so FindDialogTemplate is the way to
 * reach them, and a new dialog needs both a constant and a case there. Nothing here changes them
 * after they are built.
 */
#include "resources/dialogtemplates.h"

#include <stdexcept>

#include "resources/resourceids.h"

namespace qtesk::resources {

namespace {

// Right and bottom margins are 7, like the left and top ones: 7 + 170 + 7 = 184 across and 67 + 65
// + 7 = 139 down. A control that is moved or enlarged needs the dialog's size changed with it to
// keep them.
const DialogTemplate MAIN_DIALOG{
    QTESK_TRANSLATABLE("qtesk::shell::MainDialog", "Quillmoss's Tesk"),
    184,
    139,
    "MS Sans Serif",
    8,
    true,
    {
        {CTL_PREVIEW_AREA, ControlKind::Frame, "", 7, 67, 170, 65, false, false},
        {CTL_OPEN, ControlKind::DefaultButton,
         QTESK_TRANSLATABLE("qtesk::shell::MainDialog", "&Open..."), 7, 23, 50, 14, true, true},
        {CTL_SPLIT, ControlKind::PushButton,
         QTESK_TRANSLATABLE("qtesk::shell::MainDialog", "&Tesk"), 7, 7, 50, 14, true, true},
        {CTL_PROGRESS, ControlKind::ProgressBar, "", 7, 54, 170, 7, true, false},
        {CTL_PREVIEW, ControlKind::PushToggle,
         QTESK_TRANSLATABLE("qtesk::shell::MainDialog", "&Preview"), 7, 40, 170, 14, true, true},
        {CTL_LOGO, ControlKind::Picture, "BMP_LOGO", 60, 7, 117, 31, true, false},
    },
};

// The edits end 7 short of both edges: 105 + 40 + 7 = 152 and 41 + 14 + 7 = 62. The prompt spans 7
// to 91, clear of the buttons at 95, so a longer text has to wrap within its height of 31.
const DialogTemplate DIMENSIONS_DIALOG{
    QTESK_TRANSLATABLE("qtesk::shell::DimensionsDialog", "Diminsions"),
    152,
    62,
    "MS Sans Serif",
    8,
    false,
    {
        {CTL_WIDTH, ControlKind::Edit, "", 33, 41, 40, 14, true, true},
        {CTL_HEIGHT, ControlKind::Edit, "", 105, 41, 40, 14, true, true},
        {IDOK, ControlKind::DefaultButton,
         QTESK_TRANSLATABLE("qtesk::shell::DimensionsDialog", "OK"), 95, 7, 50, 14, true, true},
        {IDCANCEL, ControlKind::PushButton,
         QTESK_TRANSLATABLE("qtesk::shell::DimensionsDialog", "Cancel"), 95, 24, 50, 14, true,
         true},
        {ID_NONE, ControlKind::Text,
         QTESK_TRANSLATABLE("qtesk::shell::DimensionsDialog",
                            "Please enter the Diminsions of this picture"),
         7, 7, 84, 31, true, false},
        {CTL_HEIGHT_LABEL, ControlKind::Text,
         QTESK_TRANSLATABLE("qtesk::shell::DimensionsDialog", "&Height:"), 77, 41, 24, 14, true,
         false},
        {CTL_WIDTH_LABEL, ControlKind::Text,
         QTESK_TRANSLATABLE("qtesk::shell::DimensionsDialog", "&Width:"), 7, 41, 22, 14, true,
         false},
    },
};

// The rows are stacked by hand: the text at 55 is 28 high and ends at 83, exactly where the next
// begins, so making one taller means moving those below. Its four texts share ID_NONE, so that id
// cannot tell them apart.
const DialogTemplate ABOUT_DIALOG{
    QTESK_TRANSLATABLE("qtesk::shell::AboutDialog", "About QTesk"),
    131,
    144,
    "MS Sans Serif",
    8,
    false,
    {
        {CTL_LOGO, ControlKind::Picture, "BMP_LOGO", 7, 7, 117, 31, true, false},
        {IDOK, ControlKind::DefaultButton, QTESK_TRANSLATABLE("qtesk::shell::AboutDialog", "OK"), 7,
         123, 117, 14, true, true},
        {ID_NONE, ControlKind::CentredText,
         QTESK_TRANSLATABLE("qtesk::shell::AboutDialog", "Quillmoss's Tesk Version 2"), 7, 42, 117,
         8, true, false},
        {ID_NONE, ControlKind::CentredText,
         QTESK_TRANSLATABLE("qtesk::shell::AboutDialog",
                            "Idea by Quillmoss; designed and written by the QTesk team"),
         7, 55, 117, 28, true, false},
        {ID_NONE, ControlKind::CentredText,
         QTESK_TRANSLATABLE("qtesk::shell::AboutDialog",
                            "See the README; report problems on the issue tracker"),
         7, 83, 117, 17, true, false},
        {ID_NONE, ControlKind::CentredText,
         QTESK_TRANSLATABLE("qtesk::shell::AboutDialog",
                            "Thanks to all who try it and report what they find"),
         7, 103, 117, 18, true, false},
    },
};

}  // namespace

// Returns a reference to a constant with static storage, so the caller neither owns nor frees it.
const DialogTemplate& FindDialogTemplate(int id) {
    switch (id) {
        case DLG_MAIN:
            return MAIN_DIALOG;
        case DLG_DIMENSIONS:
            return DIMENSIONS_DIALOG;
        case DLG_ABOUT:
            return ABOUT_DIALOG;
        default:
            // Every caller names one of the three above by its constant and no id comes from a
            // user or a file, so this is reached only by a wrong id in the code. It ends the
            // program at once, before a dialog could be built from nothing.
            throw std::out_of_range("no dialog template " + std::to_string(id));
    }
}

}  // namespace qtesk::resources
