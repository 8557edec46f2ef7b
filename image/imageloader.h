#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/dimensions.h"
#include "image/loadedimage.h"
#include "image/rawfile.h"
#include "image/refusal.h"
#include "image/result.h"

namespace qtesk::image {

// The palette an open of an image takes: the first of the names beside it that opens, or the one
// named instead. Only its first 768 bytes are read.
struct FoundPalette {
    std::string path;  // empty when none opens
    FileContent content;
    // Names beside the image that are there but cannot be opened (PalettePassedOver).
    std::vector<Refusal> passedOver;
};

// A named palette that cannot be read is a refusal; the names beside the image that do not open
// are passed over.
Result<FoundPalette> FindPalette(const std::string& imagePath,
                                 const std::optional<std::string>& paletteFile = std::nullopt);

// A file's content read for an open, held apart from the loaded image until it is accepted; its
// width and height are still 0.
struct NewImage {
    LoadedImage content;
    std::vector<Refusal> warnings;  // told, and the open goes on
    std::vector<Refusal> palettesPassedOver;
};

// Reads the image file and its palette (FindPalette); a named palette that cannot be read
// refuses the image.
Result<NewImage> ReadImageFile(const std::string& path,
                               const std::optional<std::string>& paletteFile = std::nullopt);

// How an open reaches the user: the desktop program shows dialogs, the command-line tool prints
// and answers the prompt from its arguments, tests script it. A refusal that ends the open is
// the open's result, not told here.
class OpenUi {
public:
    virtual ~OpenUi() = default;
    // Something the user should know; the open goes on (a palette too short to use).
    virtual void Warn(const Refusal& warning) = 0;
    // The texts come filled with the default side; true for OK with the texts as edited.
    virtual bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) = 0;
    // A palette beside the image that is there but cannot be opened, with the system's reason;
    // the open goes on as if it were absent.
    virtual void PalettePassedOver(const Refusal& /*warning*/) {}
};

enum class OpenOutcome { Accepted, Cancelled };

// Reads the file, asks for its dimensions and checks them; the image is replaced whole on
// acceptance and left exactly as it was otherwise. fileName is never touched.
Result<OpenOutcome> LoadImageFile(LoadedImage& image, const std::string& path, OpenUi& ui,
                                  const std::optional<std::string>& paletteFile = std::nullopt);

// An accepted image whose pixels are still in its file, to be read a band at a time: the image
// has its sides, palette and identities, and no pixels.
struct StreamedImage {
    LoadedImage image;
    ImageStream pixels;
    std::string path;
};

// The open of LoadImageFile, with the same checks, warnings and prompt, but the pixels left in
// the file, which stays open. Only the command-line tool opens so: the desktop's preview needs
// the whole image.
Result<OpenOutcome> OpenImageStream(StreamedImage& opened, const std::string& path, OpenUi& ui,
                                    const std::optional<std::string>& paletteFile = std::nullopt);

}  // namespace qtesk::image
