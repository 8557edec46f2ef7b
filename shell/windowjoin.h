#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exchange/manifestjoin.h"
#include "image/result.h"
#include "image/tilejoiner.h"

namespace qtesk::shell {

// What a join from the window puts back together: the tiles a manifest names, as it says, or the
// tiles in a folder named after the stem of the one chosen, sized by the manifest beside them
// that names it or, without one, by the user.
struct JoinSource {
    exchange::ManifestJoin join;
    bool fromManifest = false;
    std::string stem;             // the tiles' path without number and extension
    std::int64_t tilesFound = 0;  // of the stem and format, where no manifest gives the size
};

// The join that the chosen file stands for: a manifest (.json) or one of the tiles.
image::Result<JoinSource> FindJoinSource(const std::string& chosen);

// The tiles of a source without a manifest, for an image of this size.
void SizeJoinSource(JoinSource& source, std::int32_t width, std::int32_t height);

// The joined image at imagePath (a PNG when it is named so). The tiles that changed since the
// split, where the manifest can tell, are named in changed.
struct JoinOutcome {
    image::Result<image::Joined> result = image::Joined{};
    std::optional<std::vector<std::string>> changed;
};
JoinOutcome RunJoin(JoinSource& source, const std::string& imagePath);

}  // namespace qtesk::shell
