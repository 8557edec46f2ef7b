/*
 * Turns a manifest on disk into a join request, and finds out whether the image it was split from
 * can still be used. ReadManifestJoin reads and checks the manifest, finds its tiles and fills the
 * request; the other functions work on that result. ImageOfManifest looks for the image and
 * compares its hash, and ChangesOf takes that image when there is one, else falls back on the
 * manifest's hashes. Failures of reading the manifest and its tiles go back to the caller as they
 * came.
 */
#include "exchange/manifestjoin.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "image/rawfile.h"
#include "image/tilegrid.h"

namespace qtesk::exchange {

image::Result<ManifestJoin> ReadManifestJoin(const std::string& path) {
    const image::Result<image::FileContent> read = image::ReadWholeFile(path);
    if (!read.Ok()) {
        return read.Failure();
    }
    const image::ByteBuffer& bytes = read.Value().bytes;
    image::Result<Manifest> manifest = ReadManifest(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    if (!manifest.Ok()) {
        return manifest.Failure();
    }
    image::Result<std::vector<std::string>> tiles = ManifestTilePaths(manifest.Value(), path);
    if (!tiles.Ok()) {
        return tiles.Failure();
    }
    // The check looks beside the first tile, and a manifest without tiles has none to give.
    if (!tiles.Value().empty()) {
        if (image::Result<> still =
                CheckPaletteCopies(manifest.Value(), path, tiles.Value().front());
            !still.Ok()) {
            return still.Failure();
        }
    }
    ManifestJoin join;
    FormatJoinRequest& request = join.request;
    request.tiles = std::move(tiles).Value();
    request.alsoRead.push_back({path, image::FileRole::Manifest, read.Value().identity});
    // Raw tiles have their palette copies beside them, which are the tiles' as much.
    if (manifest.Value().format == TileFormat::Raw) {
        for (const std::string& tile : request.tiles) {
            request.alsoRead.push_back(
                {image::TileStem(tile) + ".Act", image::FileRole::PaletteCopy});
        }
    }
    request.format = manifest.Value().format;
    request.width = manifest.Value().width;
    request.height = manifest.Value().height;
    request.palette = manifest.Value().palette;
    // Moved last, since the lines above still read from it.
    join.manifest = std::move(manifest).Value();
    return join;
}

std::string ManifestImagePath(const ManifestJoin& join) {
    if (join.manifest.imagePath.empty() || join.request.tiles.empty()) {
        return {};
    }
    const std::string& first = join.request.tiles.front();
    // The folder keeps its slash: "out/a000.png" and "../cat.png" give "out/../cat.png". Without a
    // slash, npos + 1 wraps to 0 and the folder is empty.
    return first.substr(0, first.find_last_of('/') + 1) + join.manifest.imagePath;
}

std::optional<ReferenceImage> ImageOfManifest(const ManifestJoin& join, bool& changed) {
    const Manifest& manifest = join.manifest;
    // Raw tiles hold their indices: the image would only say which changed, as the hashes do.
    const std::string path = ManifestImagePath(join);
    if (manifest.format != TileFormat::Png || !manifest.imageHash || path.empty()) {
        return std::nullopt;
    }
    image::Result<ReferenceImage> image =
        ReferenceImage::Open(path, manifest.width, manifest.height);
    if (!image.Ok()) {
        return std::nullopt;
    }
    const image::Result<TileHash> hash = image.Value().Hash();
    if (!hash.Ok() || hash.Value() != *manifest.imageHash) {
        // Set only when the image could be hashed and differs; a failed read gives false. The
        // earlier returns leave changed untouched, so the caller must set it beforehand.
        changed = hash.Ok();
        return std::nullopt;
    }
    return std::move(image).Value();
}

TileChanges ChangesOf(const ManifestJoin& join, ReferenceImage* image) {
    if (image != nullptr) {
        return TileChanges(*image);
    }
    // The hashes stay in the manifest's tile order.
    std::vector<TileHash> hashes;
    hashes.reserve(join.manifest.tiles.size());
    for (const ManifestTile& tile : join.manifest.tiles) {
        hashes.push_back(tile.hash);
    }
    return TileChanges(std::move(hashes));
}

// "Cat012.PNG" has its dot at 6 and its digits from 3, which gives "Cat" and "png". At least three
// digits must stand right before the dot: "cat12.png" gives none, while "012.png" gives an empty
// stem.
std::optional<std::pair<std::string, std::string>> TileNameParts(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot < 3) {
        return std::nullopt;
    }
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t digits = dot;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0) {
        --digits;
    }
    if ((extension != "png" && extension != "raw") || dot - digits < 3) {
        return std::nullopt;
    }
    return std::pair(name.substr(0, digits), extension);
}

}  // namespace qtesk::exchange
