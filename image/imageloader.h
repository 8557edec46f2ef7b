#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/dimensions.h"
#include "image/loadedimage.h"
#include "image/messages.h"
#include "image/rawfile.h"
#include "image/result.h"

namespace qtesk::image {

// A file's content read for an open, held apart from the loaded image until it is accepted; its
// width and height are still 0.
struct NewImage {
    ImageContent content;
    std::optional<Message> warning;  // shown, and the open goes on
    // Palettes beside the image that are there but could not be opened, passed over as if
    // absent: the command-line tool says so, the desktop program does not.
    std::vector<Message> palettesPassedOver;
};

// Reads the image file and the palette file that lies beside it, or the one named instead; a
// named palette that cannot be read refuses the image.
Result<NewImage> ReadImageFile(const std::string& path,
                               const std::optional<std::string>& paletteFile = std::nullopt);

// The length of the image file, opened as an open would open it.
Result<std::int64_t> MeasureImageFile(const std::string& path);

// How an open reaches the user: the desktop program shows dialogs, the command-line tool prints
// and answers the prompt from its arguments, tests script it.
class OpenUi {
public:
    virtual ~OpenUi() = default;
    virtual void ShowMessage(const Message& message) = 0;
    // The texts come filled with the default side; true for OK with the texts as edited.
    virtual bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) = 0;
    // A palette beside the image that is there but cannot be opened, with the system's reason;
    // the open goes on as if it were absent.
    virtual void PalettePassedOver(const Message& /*warning*/) {}
};

enum class OpenOutcome { Accepted, Refused, Cancelled };

// Reads the file, asks for its dimensions and checks them; the image is replaced whole on
// acceptance and left exactly as it was otherwise. fileName is never touched.
OpenOutcome LoadImageFile(LoadedImage& image, const std::string& path, OpenUi& ui,
                          const std::optional<std::string>& paletteFile = std::nullopt);

// An accepted image whose pixels are still in its file, to be read a band at a time: the image
// has its sides, palette and identities, and no pixels.
struct StreamedImage {
    LoadedImage image;
    ImageStream pixels;
    std::string path;
};

// The open of LoadImageFile, with the same checks, messages and prompt, but the pixels left in
// the file, which stays open. Only the command-line tool opens so: the desktop's preview needs
// the whole image.
OpenOutcome OpenImageStream(StreamedImage& opened, const std::string& path, OpenUi& ui,
                            const std::optional<std::string>& paletteFile = std::nullopt);

}  // namespace qtesk::image
