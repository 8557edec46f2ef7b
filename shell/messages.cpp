/*
 * Turns refusals and the results of splits and joins into translated sentences for message boxes,
 * and builds the choices of the file dialogs. A refusal enters through Of, which words the general
 * kinds itself and passes those of a PNG image to OfPngImage and those of a join or a manifest to
 * OfJoin. Each of the three ends in a catch-all sentence, so a kind sent down the wrong way still
 * gets words, only false ones. Nothing is kept between calls.
 */
#include "shell/messages.h"

#include "shell/bytestring.h"

namespace qtesk::shell {

namespace {

ShownMessage Plain(const QString& text) {
    return {text, false};
}

ShownMessage Stop(const QString& text) {
    return {text, true};
}

// With their details hidden, Qt's file dialogs show the label as it stands and match what the
// last parentheses hold; "*" also lists a name without a dot.
QString Filter(const QString& label, const QString& patterns) {
    // A label that shows its patterns gets them twice: "Raw Files (*.raw)" becomes "Raw Files
    // (*.raw) (*.raw)", and the second pair is matched. So a translator can reword the label
    // without changing what is listed.
    return label + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

// The part of a path after its last slash: for "out/map000.raw" rfind gives 3 and the name starts
// at 4. A path without a slash is kept whole.
QString NameOf(const std::string& path) {
    return PathToQt(path.substr(path.rfind('/') + 1));  // npos + 1 == 0
}

}  // namespace

// The switch has no default, so a compiler that warns of enumerators left out can point to a kind
// not placed here. Such a kind would leave the switch and be told as a write error.
ShownMessage Messages::Of(const image::Refusal& refusal) {
    const QString path = PathToQt(refusal.path);
    using image::Why;
    switch (refusal.kind) {
        case Why::CannotOpen:
            return Plain(tr("Error opening file %1").arg(path));
        case Why::TooLarge:
            return Stop(tr("Image file is too large: %1").arg(path));
        case Why::CannotRead:
            return Stop(tr("Error reading file %1").arg(path));
        case Why::OutOfMemory:
            return Stop(tr("Not enough memory to open %1").arg(path));
        case Why::PaletteTooShort:
            return Plain(tr("Palette file %1 is shorter than 768 bytes and is not used").arg(path));
        case Why::SizesNegative:
            return Stop(tr("Sizes must not be negative"));
        case Why::SizesTooLarge:
            return Stop(tr("Sizes are too large"));
        case Why::SizesNotDivisible:
            return Stop(tr("Sizes are not divisble by 64"));
        case Why::SizesDoNotMatch:
            return Stop(tr("Image size, and Image file size, do not match"));
        case Why::IsTheImage:
            return Stop(tr("Error writing file %1: it is the image being split").arg(path));
        case Why::IsThePalette:
            return Stop(
                tr("Error writing file %1: it is the palette of the image being split").arg(path));
        // OfPngImage has a case for each of these but PngImageTooShort, which its default words.
        // Another kind added to this list needs a case there, or it is told as an image larger
        // than its bytes can hold.
        case Why::PngDamaged:
        case Why::PngTruncated:
        case Why::PngIndexOutsidePalette:
        case Why::PngImageNotIndexed:
        case Why::PngImageBitDepth:
        case Why::PngImageTooLarge:
        case Why::PngImageTooShort:
        case Why::PngInterlacedTooLarge:
            return OfPngImage(refusal);
        // Of these, the manifest kinds other than ManifestTileLeaves and ManifestStale have no
        // case in OfJoin and share its default. A kind added here that is not about a malformed
        // manifest needs its own case there.
        case Why::IsAnInput:
        case Why::OutputsMeet:
        case Why::TileWrongLength:
        case Why::PaletteCopyWrongLength:
        case Why::IsATile:
        case Why::PaletteOverImage:
        case Why::NoSuchTile:
        case Why::PaletteCopiesDiffer:
        case Why::NoPaletteName:
        case Why::StalePalette:
        case Why::PaletteCopiesOlderThanTiles:
        case Why::StalePaletteCopies:
        case Why::PngTileWrongSize:
        case Why::PngBitDepth:
        case Why::PngPartialAlpha:
        case Why::PngForeignColour:
        case Why::PngTransparentForeign:
        case Why::PngLowestIndexTaken:
        case Why::PngNewColourShared:
        case Why::PngLowestInMoreTiles:
        case Why::PngNoTileAsWritten:
        case Why::PngPaletteTie:
        case Why::ManifestNotJson:
        case Why::ManifestMissing:
        case Why::ManifestNotObject:
        case Why::ManifestNotArray:
        case Why::ManifestNotText:
        case Why::ManifestNotInteger:
        case Why::ManifestNotBoolean:
        case Why::ManifestVersion:
        case Why::ManifestNegative:
        case Why::ManifestTooLarge:
        case Why::ManifestNotWholeTiles:
        case Why::ManifestTileSize:
        case Why::ManifestDisagrees:
        case Why::ManifestTileFormat:
        case Why::ManifestBadColour:
        case Why::ManifestBadHash:
        case Why::ManifestNameLeaves:
        case Why::ManifestNameRepeated:
        case Why::ManifestNotEarlier:
        case Why::ManifestNotDuplicate:
        case Why::ManifestNotUtf8:
        case Why::ManifestTileLeaves:
        case Why::ManifestStale:
            return OfJoin(refusal);
        // The desktop program neither splits several images at once nor draws a preview to a
        // file: what is left can only be a file it could not write.
        case Why::CannotWrite:
        case Why::PalettePassedOver:
        case Why::SizesTooSmall:
        case Why::IsARunImage:
        case Why::IsARunPalette:
        case Why::NameTaken:
        case Why::WouldRemove:
        case Why::TileOfAnotherImage:
        case Why::PaletteBesideLink:
        case Why::NothingToDraw:
        case Why::PictureTooLarge:
        // Nor does it take a reference image other than the one beside a manifest.
        case Why::ReferenceWrongSize:
        case Why::ReferenceChanged:
        // Nor does it write or read a map.
        case Why::MapNotXml:
        case Why::MapNotTiled:
        case Why::MapMissing:
        case Why::MapBadNumber:
        case Why::MapOrientation:
        case Why::MapInfinite:
        case Why::MapTooLarge:
        case Why::MapTileSize:
        case Why::MapLayers:
        case Why::MapEncoding:
        case Why::MapCellCount:
        case Why::MapCellEmpty:
        case Why::MapCellUnknown:
        case Why::MapTilesetImage:
        case Why::MapNameLeaves:
        case Why::MapNotUtf8:
        case Why::MapNotDrawn:
            break;
        // The manifest is already gone when this is told, so it is a notice and must not join the
        // group above, which ends as a write error.
        case Why::StaleManifestRemoved:
            return Plain(
                tr("Manifest %1 named tiles this split wrote over, and was removed").arg(path));
    }
    // Reached by the break above and by a value the switch does not name; only the path is told,
    // whatever else the refusal carries.
    return Stop(tr("Error writing file %1").arg(path));
}

// The meaning of the fields depends on the kind: number is the bits of a sample for
// PngImageBitDepth, but the first side where size() is used, with count as the second. Only those
// branches may call size(); 70000 and 50000 give "70000 x 50000".
ShownMessage Messages::OfPngImage(const image::Refusal& refusal) {
    const QString path = PathToQt(refusal.path);
    const auto size = [&] {
        return QStringLiteral("%1 x %2")
            .arg(static_cast<qlonglong>(refusal.number))
            .arg(static_cast<qlonglong>(refusal.count));
    };
    switch (refusal.kind) {
        case image::Why::PngDamaged:
            // Here other is text and not a path, hence TextToQt. One arg() call with both strings
            // fills the places in a single pass, so a "%2" inside the path is not taken for a
            // place.
            return Stop(tr("PNG file %1 is damaged: %2").arg(path, TextToQt(refusal.other)));
        case image::Why::PngTruncated:
            return Stop(tr("PNG file %1 ends before its image does").arg(path));
        case image::Why::PngIndexOutsidePalette:
            return Stop(
                tr("PNG file %1 has a pixel of a colour its palette does not hold").arg(path));
        case image::Why::PngImageNotIndexed:
            return Stop(
                tr("PNG file %1 is neither an indexed nor a grey image without alpha").arg(path));
        case image::Why::PngImageBitDepth:
            return Stop(tr("PNG file %1 has %2-bit samples; save it with 8 bits")
                            .arg(path)
                            .arg(static_cast<qlonglong>(refusal.number)));
        case image::Why::PngImageTooLarge:
            return Stop(tr("PNG file %1 is too large: %2").arg(path, size()));
        case image::Why::PngInterlacedTooLarge:
            return Stop(tr("PNG file %1 is interlaced and too large to read: %2; save it without "
                           "interlacing")
                            .arg(path, size()));
        default:
            return Stop(
                tr("PNG file %1 says it is %2, more than its bytes can hold").arg(path, size()));
    }
}

// The pieces that several texts share are made before the switch, whatever the kind. As in
// OfPngImage, number and count change their meaning: bytes found, tiles found and needed, the
// sides of a PNG tile, the bits of a sample or a palette index.
ShownMessage Messages::OfJoin(const image::Refusal& refusal) {
    const QString path = PathToQt(refusal.path);
    const QString other = PathToQt(refusal.other);
    const auto number = [](std::int64_t n) { return QString::number(static_cast<qlonglong>(n)); };
    const QString pixel = QStringLiteral("(%1, %2)").arg(refusal.x).arg(refusal.y);
    // The lowest byte of colour is shown first, so the outer bytes change places and the middle
    // one stays: 0x332211 becomes 0x110000 | 0x2200 | 0x33 and reads "#112233". The shift binds
    // tighter than &, so bits above the third byte are dropped. Filling to 6 digits keeps leading
    // zeros: 0x050000 reads "#000005".
    const QString colour = QStringLiteral("#%1").arg(
        ((refusal.colour & 0xFF) << 16) | (refusal.colour & 0xFF00) | (refusal.colour >> 16 & 0xFF),
        6, 16, QLatin1Char('0'));
    using image::Why;
    switch (refusal.kind) {
        case Why::IsAnInput:
            return Stop(
                tr("Error writing file %1: it is %2, which the join reads").arg(path, other));
        case Why::OutputsMeet:
            return Stop(
                tr("Error writing file %1: it is %2, which the join writes too").arg(path, other));
        case Why::TileWrongLength:
            return Stop(
                tr("Tile file %1 holds %2 bytes, not 4096").arg(path, number(refusal.number)));
        case Why::PaletteCopyWrongLength:
            return Stop(
                tr("Palette file %1 holds %2 bytes, not 768").arg(path, number(refusal.number)));
        case Why::IsATile:
            return Stop(tr("Error writing file %1: it is one of the tiles being joined").arg(path));
        case Why::PaletteOverImage:
            return Stop(
                tr("Error writing file %1: the palette would be written over the image").arg(path));
        case Why::NoSuchTile:
            return Stop(tr("%1 tiles were found, but an image of this size has %2")
                            .arg(number(refusal.number), number(refusal.count)));
        case Why::PaletteCopiesDiffer:
            return Plain(tr("The tiles' palette copies are not all alike (%1 is missing or "
                            "differs), so no palette is written")
                             .arg(path));
        case Why::NoPaletteName:
            return Stop(tr("The image name %1 is too short to name a palette beside it").arg(path));
        case Why::StalePalette:
        case Why::StalePaletteCopies:
            return Plain(tr("The tiles have no palette, but %1 lies beside the image from "
                            "before; it is left as it is")
                             .arg(path));
        case Why::PaletteCopiesOlderThanTiles:
            return Plain(tr("The palette copy %1 is older than every tile and may be left from an "
                            "earlier split; the palette is written all the same")
                             .arg(path));
        case Why::PngTileWrongSize:
            return Stop(tr("PNG file %1 is %2 x %3, not a 64 x 64 tile")
                            .arg(path, number(refusal.number), number(refusal.count)));
        case Why::PngBitDepth:
            return Stop(tr("PNG file %1 has %2-bit samples; save it with 8 bits")
                            .arg(path, number(refusal.number)));
        case Why::PngPartialAlpha:
            return Stop(tr("PNG file %1 has a partly transparent pixel at %2, which no index "
                           "stands for")
                            .arg(path, pixel));
        case Why::PngForeignColour:
        case Why::PngTransparentForeign:
            return Stop(tr("PNG file %1 has the colour %2 at %3, which the palette does not hold")
                            .arg(path, colour, pixel));
        case Why::PngLowestIndexTaken:
        case Why::PngNewColourShared:
            return Plain(tr("PNG file %1 has the colour %2 at %3, which the palette holds at "
                            "several indices; the lowest, %4, is taken")
                             .arg(path, colour, pixel, number(refusal.number)));
        // The words "so" and "too" lean on the notice above, which has to be shown first for this
        // one to make sense. No file is named, only how many more tiles there are.
        case Why::PngLowestInMoreTiles:
            return Plain(tr("The lowest index was taken so in %1 more tiles too")
                             .arg(number(refusal.count)));
        case Why::PngNoTileAsWritten:
        case Why::PngPaletteTie:
            return Stop(
                tr("No palette can be told from the tiles: they have all been saved "
                   "again since the split, or carry different ones"));
        case Why::ManifestTileLeaves:
            return Stop(
                tr("Tile file %1 is a link out of the folder of the manifest %2").arg(path, other));
        case Why::ManifestStale:
            return Stop(tr("Manifest %1 is no longer true of the tiles beside it: a later split "
                           "has written over them")
                            .arg(path));
        // Takes the manifest kinds without a case above: the file is named, but not which rule it
        // breaks.
        default:
            return Stop(tr("File %1 is not a manifest as a split writes one").arg(path));
    }
}

// Builds one to three sentences: the image with its size, then its palette if it has one, then the
// changed tiles if they are known. Each later one brings its own leading space, so leaving one out
// leaves no gap.
ShownMessage Messages::Joined(const JoinedText& joined) {
    QString text = joined.tiles == 1 ? tr("%1 is written, %2 x %3 pixels, from its one tile.")
                                           .arg(PathToQt(joined.image))
                                           .arg(joined.width)
                                           .arg(joined.height)
                                     : tr("%1 is written, %2 x %3 pixels, from %4 tiles.")
                                           .arg(PathToQt(joined.image))
                                           .arg(joined.width)
                                           .arg(joined.height)
                                           .arg(static_cast<qlonglong>(joined.tiles));
    // A palette inside the image goes before a palette file: with both set, the file is not named.
    // With neither, nothing is said of a palette.
    if (joined.paletteInside) {
        text += QLatin1Char(' ') + tr("Its palette is inside it.");
    } else if (!joined.palette.empty()) {
        text += QLatin1Char(' ') + tr("Its palette is %1.").arg(PathToQt(joined.palette));
    }
    // changed has three states: without a value nothing is said, an empty list says that no tile
    // changed, and otherwise the tiles are named. The test for a value must come before the look
    // into the list.
    if (joined.changed && joined.changed->empty()) {
        text += QLatin1Char(' ') + tr("No tile has changed since the split.");
    } else if (joined.changed) {
        QStringList names;
        for (const std::string& name : *joined.changed) {
            names << PathToQt(name);
        }
        text += QLatin1Char(' ') +
                tr("Changed since the split: %1.").arg(names.join(QStringLiteral(", ")));
    }
    return Plain(text);
}

QString Messages::OpenJoined() {
    // The & marks the letter that Alt picks on the button, O here and C in CloseJoined.
    // Translations may move it, but two buttons of one box need different letters.
    return tr("&Open it");
}

QString Messages::CloseJoined() {
    return tr("&Close");
}

QStringList Messages::JoinSourceFilters() {
    // A space parts the patterns of one choice, so the second lists both kinds of tile.
    return {Filter(tr("Manifest of a split (*.json)"), QStringLiteral("*.json")),
            Filter(tr("A tile of a folder of tiles (*.png *.raw)"), QStringLiteral("*.png *.raw"))};
}

QStringList Messages::JoinedFilters() {
    return {Filter(tr("PNG image (*.png)"), QStringLiteral("*.png")),
            Filter(tr("Raw image (*.raw)"), QStringLiteral("*.raw"))};
}

ShownMessage Messages::SplitNotice() {
    return Plain(tr("Please enter the base name"));
}

QString Messages::SplitWritten(const image::Written& written) {
    // An image without tiles is answered first, because FilesWritten needs a file to name. Below,
    // the file names go into the text last, so a percent sign in one is not read as a place to
    // fill.
    if (written.tiles == 0) {
        return tr("No tiles: the image is empty");
    }
    const QString files = FilesWritten(written);
    return written.tiles == 1 ? tr("1 tile in %1").arg(files)
                              : tr("%1 tiles in %2").arg(written.tiles).arg(files);
}

// Tests files where SplitWritten tests tiles: with no file written there is no name to give.
// Stopped at 5 of 12 tiles, it reads "5 of 12 tiles in 10 files" and then the names, if those
// tiles took 10 files.
ShownMessage Messages::SplitStopped(const image::Written& written, std::int64_t count) {
    if (written.files == 0) {
        return Plain(tr("The split was stopped before its first tile"));
    }
    return Plain(tr("The split was stopped: %1 of %2 tiles in %3")
                     .arg(written.tiles)
                     .arg(count)
                     .arg(FilesWritten(written)));
}

// Needs at least one file written, since the names are used without a check. A single file has its
// own text, as a range would name it twice.
QString Messages::FilesWritten(const image::Written& written) {
    if (written.files == 1) {
        return tr("1 file, %1").arg(NameOf(written.firstFile));
    }
    return tr("%1 files, %2 to %3")
        .arg(written.files)
        .arg(NameOf(written.firstFile), NameOf(written.lastFile));
}

QStringList Messages::OpenFilters() {
    return {Filter(tr("Raw Files (*.raw)"), QStringLiteral("*.raw")),
            Filter(tr("All files (*.*)"), QStringLiteral("*"))};
}

// The last choice comes from PngTilesFilter, so the filter a dialog hands back can be compared
// with that function's text whatever the language; a second copy of the words could drift from it.
QStringList Messages::SaveFilters() {
    return {Filter(tr("Base name"), QStringLiteral("*.raw")),
            Filter(tr("All files (*.*)"), QStringLiteral("*")), PngTilesFilter()};
}

QString Messages::PngTilesFilter() {
    return Filter(tr("PNG tiles with a manifest"), QStringLiteral("*.png"));
}

}  // namespace qtesk::shell
