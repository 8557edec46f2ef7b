#pragma once

namespace qtesk::resources {

// The numbers by which the code asks for a dialog's template or a control in it: the templates
// and the code that looks their controls up both read them here.

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr int DLG_ABOUT = 100;
inline constexpr int DLG_MAIN = 102;
inline constexpr int DLG_DIMENSIONS = 130;

inline constexpr int CTL_PREVIEW_AREA = 1000;
inline constexpr int CTL_OPEN = 1001;
inline constexpr int CTL_SPLIT = 1002;
inline constexpr int CTL_PROGRESS = 1003;
inline constexpr int CTL_PREVIEW = 1004;
inline constexpr int CTL_WIDTH = 1005;
inline constexpr int CTL_HEIGHT = 1006;
inline constexpr int CTL_LOGO = 1007;
inline constexpr int CTL_WIDTH_LABEL = 1008;
inline constexpr int CTL_HEIGHT_LABEL = 1009;

// Texts and pictures that the code never asks for.
inline constexpr int ID_NONE = -1;

}  // namespace qtesk::resources
