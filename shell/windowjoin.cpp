/*
 * Turns a chosen file into a join and runs it, with one JoinSource carried through the steps.
 * FindJoinSource ends either with a join read from a manifest or with only a stem, a format and a
 * count of tiles. In the second case SizeJoinSource must fill in the size and the tile names
 * before RunJoin, which reads them from the request. RunJoin takes the size of plain Raw tiles to
 * the core's join, and passes everything else through the exchange join.
 */
#include "shell/windowjoin.h"

#include <algorithm>
#include <utility>

#include "exchange/formatsplit.h"
#include "exchange/pngimage.h"
#include "exchange/pngsheet.h"
#include "image/rawfile.h"
#include "image/tilegrid.h"

namespace qtesk::shell {

namespace {

class NoProgress final : public image::SplitProgress {
public:
    void Begin(std::int64_t /*count*/) override {}
    void Step(std::int64_t /*position*/) override {}
    void End() override {}
};

}  // namespace

image::Result<JoinSource> FindJoinSource(const std::string& chosen) {
    JoinSource source;
    std::string manifest;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    const std::string name = chosen.substr(chosen.find_last_of('/') + 1);
    const auto parts = exchange::TileNameParts(name);
    if (!parts) {
        manifest = chosen;
    } else {
        // The manifest that names the tile knows the size; several are taken in name order.
        const std::string folder = image::FolderPath(chosen);
        std::vector<std::string> naming = exchange::ManifestsNaming(folder, {name});
        std::sort(naming.begin(), naming.end());
        if (!naming.empty()) {
            manifest = naming.front();
        } else {
            // For "out/t003.Raw" with the first part "t", the 12 characters less the name's 8
            // leave "out/", and the stem becomes "out/t".
            source.stem = chosen.substr(0, chosen.size() - name.size()) + parts->first;
            source.join.request.format =
                parts->second == "png" ? exchange::TileFormat::Png : exchange::TileFormat::Raw;
            const std::optional<std::vector<std::string>> names = image::NamesInFolder(folder);
            if (!names) {
                return image::Refused(image::Why::CannotOpen, chosen, image::LastError());
            }
            // The whole optional is compared, stem and format together: a tile of the same stem in
            // the other format is not counted, and a name that is no tile gives an empty optional,
            // which never equals the set one.
            source.tilesFound = std::count_if(names->begin(), names->end(), [&](const auto& n) {
                return exchange::TileNameParts(n) == parts;
            });
            return source;
        }
    }
    image::Result<exchange::ManifestJoin> read = exchange::ReadManifestJoin(manifest);
    if (!read.Ok()) {
        return read.Failure();
    }
    source.join = std::move(read).Value();
    source.fromManifest = true;
    if (!source.join.request.tiles.empty()) {
        const std::string& first = source.join.request.tiles.front();
        const std::size_t folderEnd = first.find_last_of('/') + 1;
        const auto named = exchange::TileNameParts(first.substr(folderEnd));
        // A manifest may name tiles that do not follow the numbered pattern; the stem then comes
        // from TileStem. With no tiles at all it stays empty.
        source.stem = named ? first.substr(0, folderEnd) + named->first : image::TileStem(first);
    }
    return source;
}

void SizeJoinSource(JoinSource& source, std::int32_t width, std::int32_t height) {
    exchange::FormatJoinRequest& request = source.join.request;
    request.width = width;
    request.height = height;
    request.tiles = exchange::FormatFileNames(image::TileGrid(width, height), source.stem,
                                              request.format, false);
}

JoinOutcome RunJoin(JoinSource& source, const std::string& imagePath) {
    NoProgress progress;
    exchange::PngSheet sheet(imagePath);
    // The request only borrows the sheet, the reference and the changes, which are locals of this
    // call, so each run has to set these pointers anew.
    image::ImageEncoder* encoder = exchange::IsPngName(imagePath) ? &sheet : nullptr;
    exchange::FormatJoinRequest& request = source.join.request;
    JoinOutcome outcome;
    if (!source.fromManifest && request.format == exchange::TileFormat::Raw) {
        // Raw tiles of their own bring their palette copies, which the core's join weighs.
        image::JoinRequest raw;
        raw.basePath = source.stem + ".Raw";
        raw.width = request.width;
        raw.height = request.height;
        raw.imagePath = imagePath;
        raw.encoder = encoder;
        outcome.result = image::JoinTiles(raw, progress);
        return outcome;
    }
    bool changed = false;
    std::optional<exchange::ReferenceImage> reference;
    exchange::TileChanges changes;
    if (source.fromManifest) {
        reference = exchange::ImageOfManifest(source.join, changed);
        changes = exchange::ChangesOf(source.join, reference ? &*reference : nullptr);
    }
    request.imagePath = imagePath;
    request.encoder = encoder;
    request.reference = reference ? &*reference : nullptr;
    request.changes = changes.Known() ? &changes : nullptr;
    outcome.result = exchange::JoinFormat(request, progress);
    // An unset list means that the changes are unknown or the join failed, which differs from an
    // empty list, where no tile changed.
    if (outcome.result.Ok() && changes.Known()) {
        outcome.changed = changes.ChangedNames(request.tiles);
    }
    return outcome;
}

}  // namespace qtesk::shell
