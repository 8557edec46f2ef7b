#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/refusal.h"
#include "image/result.h"
#include "image/tilesplitter.h"

namespace qtesk::image {

// What a join puts back together: the tiles named from the base path as a split names them,
// row by row, into an image of this size.
struct JoinRequest {
    std::string basePath;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string imagePath;
    // The tile whose palette copy becomes the image's, whatever the others hold.
    std::optional<std::int64_t> paletteFrom;
};

// What a join did: after a failure too, with the warnings told before it.
struct Joined {
    std::int64_t tilesRead = 0;
    std::string palettePath;  // empty when no palette was written
    std::vector<Refusal> warnings;
};

// Reads every tile, each exactly 4096 bytes, into a new file beside the image that takes the
// image's name only once it is whole, so a failure leaves nothing behind. The palette copies,
// when they all agree (or one is picked), become the image's palette file. Progress counts tiles.
Result<Joined> JoinTiles(const JoinRequest& request, SplitProgress& progress);

}  // namespace qtesk::image
