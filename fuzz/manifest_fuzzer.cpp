// The manifest reader on arbitrary text: it refuses by a manifest's kind or takes a manifest whose
// every tile is there, in order, at its place, under a plain name that cannot leave the folder,
// duplicating only an earlier tile of the same hash; and what it takes, written again, reads back
// the same.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "exchange/manifest.h"
#include "fuzz/check.h"

namespace qtesk {

namespace {

bool IsManifestKind(image::Why kind) {
    return kind >= image::Why::ManifestNotJson && kind <= image::Why::ManifestNotUtf8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const image::Result<exchange::Manifest> read = exchange::ReadManifest(text, "m.json");
    if (!read.Ok()) {
        FUZZ_CHECK(IsManifestKind(read.Failure().kind) ||
                   read.Failure().kind == image::Why::OutOfMemory);
        FUZZ_CHECK(read.Failure().path == "m.json");
        return 0;
    }
    const exchange::Manifest& manifest = read.Value();
    FUZZ_CHECK(manifest.width >= image::TILE_SIZE && manifest.width % image::TILE_SIZE == 0);
    FUZZ_CHECK(manifest.height >= image::TILE_SIZE && manifest.height % image::TILE_SIZE == 0);
    FUZZ_CHECK(std::int64_t{manifest.width} * manifest.height <= 0x7FFFFFFF);
    FUZZ_CHECK(manifest.palette.empty() || manifest.palette.size() == image::PALETTE_BYTES);
    FUZZ_CHECK(exchange::IsPlainName(manifest.image));
    FUZZ_CHECK(static_cast<std::int64_t>(manifest.tiles.size()) ==
               std::int64_t{manifest.Columns()} * manifest.Rows());
    std::set<std::string> names;
    for (std::size_t n = 0; n < manifest.tiles.size(); ++n) {
        const exchange::ManifestTile& tile = manifest.tiles[n];
        FUZZ_CHECK(tile.number == static_cast<std::int64_t>(n));
        FUZZ_CHECK(exchange::IsPlainName(tile.name));
        FUZZ_CHECK(tile.name.find('/') == std::string::npos && tile.name != "..");
        FUZZ_CHECK(names.insert(tile.name).second);
        FUZZ_CHECK(tile.x ==
                   static_cast<std::int32_t>(n % static_cast<std::size_t>(manifest.Columns())) *
                       image::TILE_SIZE);
        FUZZ_CHECK(tile.y ==
                   static_cast<std::int32_t>(n / static_cast<std::size_t>(manifest.Columns())) *
                       image::TILE_SIZE);
        if (tile.duplicateOf) {
            FUZZ_CHECK(*tile.duplicateOf >= 0 && *tile.duplicateOf < tile.number);
            FUZZ_CHECK(manifest.tiles[static_cast<std::size_t>(*tile.duplicateOf)].hash ==
                       tile.hash);
        }
    }
    // Strings the parser took are UTF-8, so the manifest can always be written again.
    const image::Result<std::string> again = exchange::WriteManifest(manifest);
    FUZZ_CHECK(again.Ok());
    const image::Result<exchange::Manifest> reread =
        exchange::ReadManifest(again.Value(), "m.json");
    FUZZ_CHECK(reread.Ok());
    FUZZ_CHECK(reread.Value() == manifest);
    return 0;
}

}  // namespace qtesk
