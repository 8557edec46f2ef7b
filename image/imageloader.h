#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/loadedimage.h"
#include "image/messages.h"

namespace qtesk::image {

// Text to number as the dimensions prompt reads it: leading white space, an optional sign, then
// the longest run of digits; anything after is ignored and no digits read as 0. Runs of digits
// beyond the 64-bit range saturate.
std::int64_t ReadDecimal(std::string_view text);

// The largest n with n * n not above size: what the prompt offers for both sides.
std::int64_t DefaultSide(std::int64_t fileSize);

struct Dimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const Dimensions&) const = default;
};

struct DimensionsCheck {
    std::optional<Message> failure;
    Dimensions dimensions;
};

// The tests an answer of the prompt must pass, in their order.
DimensionsCheck CheckDimensions(std::string_view widthText, std::string_view heightText,
                                std::int64_t fileSize);

// Every width and height that the tests accept for a file of this length, widths ascending.
// An empty file is listed as 0 x 0 alone.
std::vector<Dimensions> AcceptedSizes(std::int64_t fileSize);

// A file's content read for an open, held apart from the loaded image until it is accepted.
struct NewImage {
    std::optional<Message> failure;
    std::optional<Message> warning;
    ByteBuffer pixels;
    std::vector<std::uint8_t> palette;
    std::int32_t hasPalette = 0;
    FileIdentity source;
    FileIdentity paletteSource;
};

// Reads the image file and the palette file that lies beside it, or the one named instead; a
// named palette that cannot be read refuses the image.
NewImage ReadImageFile(const std::string& path,
                       const std::optional<std::string>& paletteFile = std::nullopt);

struct ImageFileLength {
    std::optional<Message> failure;
    std::int64_t length = 0;
};

ImageFileLength MeasureImageFile(const std::string& path);

// How an open reaches the user: the desktop program shows dialogs, the command-line tool prints
// and answers the prompt from its arguments, tests script it.
class OpenUi {
public:
    virtual ~OpenUi() = default;
    virtual void ShowMessage(const Message& message) = 0;
    // The texts come filled with the default side; true for OK with the texts as edited.
    virtual bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) = 0;
};

enum class OpenOutcome { Accepted, Refused, Cancelled };

// Reads the file, asks for its dimensions and checks them; the image is replaced whole on
// acceptance and left exactly as it was otherwise. fileName is never touched.
OpenOutcome LoadImageFile(LoadedImage& image, std::string path, OpenUi& ui,
                          const std::optional<std::string>& paletteFile = std::nullopt);

}  // namespace qtesk::image
