/*
 * Turns refusals and results into the English text the command-line programs show. Of picks a
 * sentence by the refusal's kind and fills it from the refusal's general fields, so path, other,
 * number and count mean something different from case to case, and whoever fills a refusal must
 * agree with the case that reads it. The helpers in the unnamed namespace word the pieces that
 * several sentences share. The functions after Of stand alone and build summaries, notes and
 * option errors from their arguments. Nothing is printed or kept here, and the texts carry no
 * newline at the end.
 */
#include "cli/words.h"

#include <algorithm>

namespace qtesk::cli::words {

namespace {

using image::Why;

// The parameter is 64 bits wide and signed, so a pixel count past 2^31 prints in full. Sizes of
// containers are unsigned and are cast by the callers first.
std::string Number(std::int64_t n) {
    return std::to_string(n);
}

// The second half of a sentence that the caller has begun, hence the small first letter. With a
// count of 1 only path is told; otherwise path and other are the two ends of the range, and other
// must be filled: a count of 3 gives "3 old palette copies lie beside them, A to B".
std::string OldPaletteCopies(const image::Refusal& refusal) {
    return refusal.count == 1
               ? "an old palette copy lies beside them, " + refusal.path + "; it is left as it is"
               : Number(refusal.count) + " old palette copies lie beside them, " + refusal.path +
                     " to " + refusal.other + "; they are left as they are";
}

// Reads number as the width and count as the height. A kind worded with this helper therefore has
// neither field left for another figure.
std::string Size(const image::Refusal& refusal) {
    return Number(refusal.number) + " x " + Number(refusal.count);
}

std::string Pixel(const image::Refusal& refusal) {
    return "(" + Number(refusal.x) + ", " + Number(refusal.y) + ")";
}

// As #rrggbb, from the core's 0x00BBGGRR.
std::string Colour(std::uint32_t colour) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text = "#";
    // Red lies in the lowest byte, so shifting by 0, 8 and 16 gives red, green and blue in the
    // order they are written. 0x00332211 becomes #112233. The top byte is not looked at. The shift
    // binds tighter than the mask, so each part is 0 to 255 and splits into two hex digits.
    for (const std::uint32_t shift : {0u, 8u, 16u}) {
        const std::uint32_t part = colour >> shift & 0xFF;
        text += DIGITS[part >> 4];
        text += DIGITS[part & 0xF];
    }
    return text;
}

// The cases are PNG's own colour type numbers. Each phrase is worded to follow "is", the default
// one too, so a type without a name here still reads well: "is of colour type 7".
std::string ColourType(std::int64_t type) {
    switch (type) {
        case 2:
            return "truecolour (RGB)";
        case 4:
            return "grey with alpha";
        case 6:
            return "truecolour with alpha (RGBA)";
        default:
            return "of colour type " + Number(type);
    }
}

// The shared advice of the two refusals in which the tiles do not settle the palette. It follows a
// colon and ends the sentence, so it has a small first letter and no full stop.
constexpr const char* PASS_THE_PALETTE =
    "pass the image's palette with -p, or join with --manifest";

// A pixel of a colour the palette holds at several indices, with the first few of them.
std::string SharedColour(const image::Refusal& refusal, const std::string& where) {
    // At most this many indices are written out, so that a palette with one colour in many places
    // does not fill the terminal.
    constexpr std::size_t FEW = 4;
    std::string indices;
    const std::size_t told = std::min(refusal.numbers.size(), FEW);
    for (std::size_t i = 0; i < told; ++i) {
        // The word "and" goes before the last index only when the whole list is told; a cut list
        // keeps its commas, because the "and" belongs to the "more" added below. Indices 3, 7, 9
        // read "3, 7 and 9", while 1 to 6 read "1, 2, 3, 4 and 2 more". A single index meets the
        // first test and gets no separator.
        indices += (i == 0                                            ? ""
                    : i + 1 == told && told == refusal.numbers.size() ? " and "
                                                                      : ", ") +
                   Number(refusal.numbers[i]);
    }
    if (told < refusal.numbers.size()) {
        indices +=
            " and " + Number(static_cast<std::int64_t>(refusal.numbers.size() - told)) + " more";
    }
    // The count includes the pixel named in the sentence, so that one is taken off. A count of 1
    // adds nothing, 2 adds "and at 1 more pixel", 3 adds "and at 2 more pixels". The index said to
    // be taken comes from number, not from the list, so the caller must put the lowest one there.
    const std::int64_t more = refusal.count - 1;
    return refusal.path + ": " + Colour(refusal.colour) + " at " + Pixel(refusal) + where +
           " is held by the palette at " + indices + "; the lowest, " + Number(refusal.number) +
           ", is taken there" +
           (more > 0 ? " and at " + Number(more) + (more == 1 ? " more pixel" : " more pixels")
                     : "");
}

// A manifest's value, named by where it lies.
std::string Value(const image::Refusal& refusal) {
    // Here path is the manifest and field the place inside it. The callers add what is wrong with
    // the value straight after, starting with " is" or a comma.
    return "Manifest " + refusal.path + ": " + refusal.field;
}

}  // namespace

// Each case returns, so none falls into the next. The switch has no default, which lets a compiler
// warn when a kind is added to the enumeration without a sentence; the return after the switch
// still gives a usable text for a value that matches no case.
std::string Of(const image::Refusal& refusal) {
    const std::string& path = refusal.path;
    switch (refusal.kind) {
        case Why::CannotOpen:
            return "Error opening file " + path;
        case Why::TooLarge:
            return "Image file is too large: " + path;
        case Why::CannotRead:
            return "Error reading file " + path;
        case Why::OutOfMemory:
            return "Not enough memory to open " + path;
        case Why::PaletteTooShort:
            return "Palette file " + path + " is shorter than 768 bytes and is not used";
        case Why::PalettePassedOver:
            return "Palette file " + path + " cannot be opened and is not used";
        case Why::SizesNegative:
            return "Sizes must not be negative";
        case Why::SizesTooLarge:
            return "Sizes are too large";
        case Why::SizesNotDivisible:
            return "Sizes are not divisble by 64";
        case Why::SizesDoNotMatch:
            return "Image size, and Image file size, do not match";
        case Why::SizesTooSmall:
            return "Sizes must be at least 64";
        case Why::CannotWrite:
            return "Error writing file " + path;
        case Why::IsTheImage:
            return "Error writing file " + path + ": it is the image being split";
        case Why::IsThePalette:
            return "Error writing file " + path + ": it is the palette of the image being split";
        // In this refusal and the other clashes below, path is the output that was about to be
        // written and other is the file it runs into. The palette kind needs a third name and
        // takes it from image, the picture that palette belongs to.
        case Why::IsARunImage:
            return "Error writing file " + path + ": it is " + refusal.other +
                   ", an image of this run";
        case Why::IsARunPalette:
            return "Error writing file " + path + ": it is " + refusal.other + ", the palette of " +
                   refusal.image + " in this run";
        case Why::NameTaken:
            return "Error writing file " + path + ": it exists, and --no-clobber is given";
        case Why::WouldRemove:
            return "Error writing file " + path +
                   ": it would be removed, as a manifest of tiles written over, and "
                   "--no-clobber is given";
        case Why::TileOfAnotherImage:
            return "Error writing file " + path + ": a tile of " + refusal.other +
                   " was written there in this run";
        case Why::IsAnInput:
            return "Error writing file " + path + ": it is " + refusal.other +
                   ", which this command reads";
        case Why::OutputsMeet:
            return "Error writing file " + path + ": it is " + refusal.other +
                   ", which this command writes too";
        case Why::TileWrongLength:
            // A raw tile is 64 x 64 pixels of one byte, which makes the 4096. The number in the
            // refusal is the length found.
            return "Tile file " + path + " holds " + Number(refusal.number) + " bytes, not 4096";
        case Why::PaletteCopyWrongLength:
            return "Palette file " + path + " holds " + Number(refusal.number) + " bytes, not 768";
        case Why::IsATile:
            return "Error writing file " + path + ": it is one of the tiles being joined";
        case Why::PaletteOverImage:
            return "Error writing file " + path + ": the palette would be written over the image";
        case Why::NoSuchTile:
            // This calls the function of the same name at the end of the namespace, so a bad tile
            // number reads the same wherever it is noticed. That function takes text, hence the
            // conversion.
            return NoSuchTile(Number(refusal.number), refusal.count);
        case Why::PaletteCopiesDiffer:
            return "The tiles' palette copies are not all alike (" + path +
                   " is missing or differs), so no palette is written; --palette-from N takes "
                   "tile N's";
        case Why::NoPaletteName:
            return "The image name " + path + " is too short to name a palette beside it";
        case Why::StalePalette:
            return "The tiles have no palette, but " + path +
                   " lies beside the image from before; it is left as it is";
        case Why::PaletteBesideLink:
            // The image is optional here: when it is empty, the clause saying which palette ought
            // to be found is left out and the rest of the sentence still holds together.
            return path + " lies beside the link " + refusal.other +
                   " from before, and an open through the link takes it for the image's palette" +
                   (refusal.image.empty() ? std::string() : ", not " + refusal.image) +
                   "; it is left as it is";
        case Why::PaletteCopiesOlderThanTiles:
            // The count is the number of copies, and path is the newest of them when there are
            // several. The parentheses matter: without them the shared ending would be joined to
            // the second wording only, and the sentence for several copies would break off at "so
            // they".
            return (refusal.count > 1
                        ? "The palette copies are older than every tile, even the newest of "
                          "them, " +
                              path + ", so they"
                        : "The palette copy " + path + " is older than every tile, so it") +
                   " may be left from an earlier split; the palette is written all the same";
        case Why::NothingToDraw:
            return "The image has no pixels, so there is no preview to write";
        case Why::PictureTooLarge:
            return "Not enough memory to draw the preview " + path;
        case Why::StalePaletteCopies:
            // The helper supplies everything after the "but", with its verb in the singular or
            // plural by the count.
            return "The tiles have no palette, but " + OldPaletteCopies(refusal);
        case Why::PngDamaged:
            return "PNG file " + path + " is damaged or not a PNG (" + refusal.other + ")";
        case Why::PngTruncated:
            return "PNG file " + path + " ends before its image does";
        case Why::PngTileWrongSize:
            return "PNG file " + path + " is " + Size(refusal) + ", not a 64 x 64 tile";
        case Why::PngBitDepth:
            return "PNG file " + path + " has " + Number(refusal.number) +
                   "-bit samples, which are not mapped; save it with 8 bits";
        case Why::PngPartialAlpha:
            // Here number is the alpha value, while x and y give the pixel.
            return "PNG file " + path + " has a partly transparent pixel at " + Pixel(refusal) +
                   " (alpha " + Number(refusal.number) + "), which no index stands for";
        case Why::PngForeignColour:
            return "PNG file " + path + " has the colour " + Colour(refusal.colour) + " at " +
                   Pixel(refusal) + ", which the palette does not hold";
        case Why::PngTransparentForeign:
            return "PNG file " + path + " has a transparent pixel at " + Pixel(refusal) +
                   " whose colour, " + Colour(refusal.colour) + ", the palette does not hold";
        case Why::PngIndexOutsidePalette:
            // The count is the number of palette entries, so the highest index allowed is one
            // less: with 16 entries, index 16 is already past them.
            return "PNG file " + path + " has index " + Number(refusal.number) + " at " +
                   Pixel(refusal) + ", past the " + Number(refusal.count) +
                   " entries of its palette";
        case Why::PngImageNotIndexed:
            return "PNG file " + path + " is " + ColourType(refusal.number) +
                   "; an image to split must be an indexed (palette) or grey PNG without alpha";
        case Why::PngImageBitDepth:
            return "PNG file " + path + " has " + Number(refusal.number) +
                   "-bit samples; an image to split has one byte a pixel, so save it with 8 bits";
        case Why::PngImageTooLarge:
            // The limit here, and the one for interlaced images below, is written into the text
            // instead of being taken from a constant. If a limit changes where it is enforced, its
            // sentence has to be changed by hand.
            return "PNG file " + path + " is " + Size(refusal) +
                   ", more pixels than an image may have (2^31 - 1)";
        case Why::PngImageTooShort:
            return "PNG file " + path + " says it is " + Size(refusal) +
                   ", more than its bytes can hold";
        case Why::PngInterlacedTooLarge:
            return "PNG file " + path + " is interlaced and " + Size(refusal) +
                   "; an interlaced image is split only up to 16777216 pixels (4096 x 4096): save "
                   "it without interlacing";
        case Why::PngLowestIndexTaken:
            // The second argument is put directly after the pixel's position, so this case passes
            // nothing. The new-colour case passes a clause that brings its own comma at both ends.
            return SharedColour(refusal, "") +
                   "; a reference image (--reference, or the image beside the manifest) would "
                   "keep the indices";
        case Why::PngNewColourShared:
            return SharedColour(refusal, ", where the image had another colour,");
        case Why::PngLowestInMoreTiles:
            // The count is of tiles and the number is of pixels, each with its own singular: a
            // count of 1 and a number of 5 give "in 1 more tile too (5 pixels)".
            return "The lowest index was taken so in " + Number(refusal.count) + " more " +
                   (refusal.count == 1 ? "tile" : "tiles") + " too (" + Number(refusal.number) +
                   (refusal.number == 1 ? " pixel)" : " pixels)");
        case Why::PngNoTileAsWritten:
            return (refusal.count == 1 ? std::string("The tile is not")
                                       : "None of the " + Number(refusal.count) + " tiles is") +
                   " as qtesk-split wrote it, so no tile tells the image's palette: " +
                   PASS_THE_PALETTE;
        case Why::PngPaletteTie:
            // The number is how many tiles stand behind each of the two palettes, and path and
            // other are the first tile of either side, so that the user can look at both.
            return "The tiles as qtesk-split wrote them carry two palettes, " +
                   Number(refusal.number) + " tiles each (the first: " + path + " and " +
                   refusal.other + "): " + PASS_THE_PALETTE;
        case Why::ReferenceWrongSize:
            // A number of 0 marks a reference known only by its length, with the count holding its
            // bytes. Any other number is a width and the count the height. So 0 and 5000 give "has
            // 5000 bytes", and 128 and 64 give "is 128 x 64".
            return "Reference image " + path +
                   (refusal.number == 0 ? " has " + Number(refusal.count) + " bytes"
                                        : " is " + Size(refusal)) +
                   ", not the size of the image joined";
        case Why::ReferenceChanged:
            return path + ", beside the manifest " + refusal.other +
                   ", has changed since the split, so its indices could not be kept; "
                   "--reference names the image the tiles came from";
        case Why::ManifestNotJson:
            // A negative number means that no position is known. Zero is a real position and is
            // told as byte 0.
            return "Manifest " + path + " is not JSON" +
                   (refusal.number >= 0 ? " (at byte " + Number(refusal.number) + ")" : "");
        case Why::ManifestMissing:
            return "Manifest " + path + " has no " + refusal.field;
        case Why::ManifestNotObject:
            // An empty field stands for the whole document, which has no place to name, so the
            // sentence then speaks of the manifest itself.
            return refusal.field.empty() ? "Manifest " + path + " is not a JSON object"
                                         : Value(refusal) + " is not an object";
        case Why::ManifestNotArray:
            return Value(refusal) + " is not a list";
        case Why::ManifestNotText:
            return Value(refusal) + " is not text";
        case Why::ManifestNotInteger:
            return Value(refusal) + " is not a whole number";
        case Why::ManifestNotBoolean:
            return Value(refusal) + " is not true or false";
        case Why::ManifestVersion:
            return "Manifest " + path + " is of version " + Number(refusal.number) +
                   "; this qtesk-join reads version 1";
        case Why::ManifestNegative:
            // For this kind and the next, the offending value comes as text in other, so it can be
            // shown whatever its length. For the next, the count is the largest value allowed.
            return Value(refusal) + ", " + refusal.other + ", is negative";
        case Why::ManifestTooLarge:
            return Value(refusal) + ", " + refusal.other + ", is larger than " +
                   Number(refusal.count);
        case Why::ManifestNotWholeTiles:
            return Value(refusal) + ", " + Number(refusal.number) +
                   ", is not a positive multiple of 64";
        case Why::ManifestTileSize:
            return "Manifest " + path + " has tiles of " + Number(refusal.number) +
                   " pixels; only 64 are read";
        case Why::ManifestDisagrees:
            // The number is what the manifest says and the count is what follows from its other
            // values.
            return Value(refusal) + " is " + Number(refusal.number) + " where the rest make it " +
                   Number(refusal.count);
        case Why::ManifestTileFormat:
            return Value(refusal) + " is \"" + refusal.other + "\", neither raw nor png";
        case Why::ManifestBadColour:
            return Value(refusal) + " is \"" + refusal.other + "\", not a colour as #rrggbb";
        case Why::ManifestBadHash:
            return Value(refusal) + " is \"" + refusal.other + "\", not a SHA-256 of 64 hex digits";
        case Why::ManifestNameLeaves:
            return Value(refusal) + " is \"" + refusal.other +
                   "\", not a plain file name beside the manifest; it is not followed";
        case Why::ManifestNameRepeated:
            return Value(refusal) + " is \"" + refusal.other + "\", the name of tile " +
                   Number(refusal.number) + " too";
        case Why::ManifestNotEarlier:
            // The number is the tile referred to and the count is the tile that refers to it. A
            // reference must point backwards: in tile 5, a value of 5 or 7 is refused, and 4 is
            // not.
            return Value(refusal) + " is " + Number(refusal.number) + ", not a tile before tile " +
                   Number(refusal.count);
        case Why::ManifestNotDuplicate:
            return Value(refusal) + " is " + Number(refusal.number) +
                   ", a tile whose hash is another";
        case Why::ManifestNotUtf8:
            return "The name " + refusal.other + " is not UTF-8, which a JSON manifest cannot hold";
        case Why::ManifestTileLeaves:
            return "Tile file " + path + " is a link out of the folder of the manifest " +
                   refusal.other + ", which names only files beside it";
        case Why::ManifestStale:
            return "Manifest " + path +
                   " is no longer true of the tiles beside it: " + refusal.other +
                   " holds another palette than the manifest's, or is newer than a manifest "
                   "without one, so a later split has written over them";
        case Why::MapNotXml:
            return path + " is not XML: " + refusal.other + " (at byte " + Number(refusal.number) +
                   ")";
        case Why::MapNotTiled:
            // The field is the root element that was expected and does two jobs: it chooses the
            // word for the file and is quoted at the end. With field "map" and other "tileset" the
            // text is "is not a Tiled map: its root element is <tileset>, not <map>". A field
            // other than "map" is worded as a tileset.
            return path + " is not a Tiled " + (refusal.field == "map" ? "map" : "tileset") +
                   ": its root element is <" + refusal.other + ">, not <" + refusal.field + ">";
        case Why::MapMissing:
            return path + " has no " + refusal.field;
        case Why::MapBadNumber:
            // The value is quoted as it stands in the file, since it may not be a number at all;
            // the count is the highest one allowed.
            return path + ": " + refusal.field + " is \"" + refusal.other +
                   "\", not a whole number up to " + Number(refusal.count) + " as it must be";
        case Why::MapOrientation:
            // An empty other means that the map states no orientation, which needs a wording of
            // its own to keep the sentence whole.
            return path + ": the map is " +
                   (refusal.other.empty() ? "of no orientation" : refusal.other) +
                   "; only an orthogonal map lays out an image's tiles";
        case Why::MapInfinite:
            return path +
                   ": the map is infinite; give it a fixed size (Map Properties, Infinite off)";
        case Why::MapTooLarge:
            return path + ": the map is " + Size(refusal) +
                   " cells, larger than the largest image a join writes (2 GiB)";
        case Why::MapTileSize:
            return path + ": its tiles are " + Size(refusal) + ", not 64 x 64";
        case Why::MapLayers:
            return path + " has " + Number(refusal.number) +
                   (refusal.number == 1 ? " tile layer" : " tile layers") +
                   ", not one; merge them into one (Layer, Merge Layer Down)";
        case Why::MapEncoding:
            return path + ": its layer is stored as " + refusal.other +
                   ", which is not read; store it as CSV (Map Properties, Tile Layer Format)";
        case Why::MapCellCount:
            // Too many cells are told without a figure, so number need only be greater than the
            // count and does not have to be the full tally. With a count of 12, a number of 13
            // gives "more cells than the map's 12", and 11 gives "11 cells, not the map's 12".
            return path + ": its layer holds " +
                   (refusal.number > refusal.count
                        ? "more cells than the map's " + Number(refusal.count)
                        : Number(refusal.number) + (refusal.number == 1 ? " cell" : " cells") +
                              ", not the map's " + Number(refusal.count));
        case Why::MapNotDrawn:
            // The field names the thing found in the map. When other is empty the thing as a whole
            // is not drawn; otherwise other is the setting it has that the image cannot show.
            return path + ": " + refusal.field +
                   (refusal.other.empty()
                        ? " is not drawn into the image"
                        : " is " + refusal.other + ", which the image does not take") +
                   "; only the cells' tiles are joined";
        case Why::MapCellEmpty:
            // In this case and the next, x and y count cells across the map, not pixels.
            return path + ": cell (" + Number(refusal.x) + ", " + Number(refusal.y) +
                   ") is empty; every cell needs a tile for the image";
        case Why::MapCellUnknown:
            return path + ": cell (" + Number(refusal.x) + ", " + Number(refusal.y) +
                   ") shows tile " + Number(refusal.number) +
                   ", which none of the map's tilesets holds";
        case Why::MapTilesetImage:
            return path +
                   " is a tileset cut from one image; only a collection of images, one a tile, "
                   "is read";
        case Why::MapNameLeaves:
            return path + " names \"" + refusal.other +
                   "\", which leads out of the map's folder; it is not followed";
        case Why::MapNotUtf8:
            return "The name " + refusal.other +
                   " is not UTF-8 text without control characters, which a map cannot hold";
        case Why::StaleManifestRemoved:
            return "Removed the manifest " + path +
                   ": it named tiles this split writes over, and would no longer be true of them";
    }
    return "Error with file " + path;
}

// The two names are the ends of the range of files. With one file only first is told, and with
// none the text stops after "in 0 files", so both may then be empty.
std::string SplitSummary(std::int64_t tiles, std::int64_t files, const std::string& first,
                         const std::string& last) {
    std::string text = "Wrote " + Number(tiles) + (tiles == 1 ? " tile" : " tiles") + " in " +
                       Number(files) + (files == 1 ? " file" : " files");
    if (files > 0) {
        text += ": " + first + (files > 1 ? " to " + last : std::string());
    }
    return text;
}

// A file that was used settles the note, and the list is then ignored. Otherwise the names tried
// are joined with commas and a last "or": A, B, C give "no palette: no usable A, B or C". One name
// stands alone, and an empty list gives just "no palette".
std::string PaletteNote(const std::string& usedFile, const std::vector<std::string>& lookedFor) {
    if (!usedFile.empty()) {
        return "with palette copies of " + usedFile;
    }
    std::string names;
    for (std::size_t i = 0; i < lookedFor.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == lookedFor.size() ? " or " : ", ") + lookedFor[i];
    }
    return names.empty() ? "no palette" : "no palette: no usable " + names;
}

std::string GreyPngNote(const std::string& path) {
    return "no palette: " + path + " is grey";
}

// An empty name means here that the tiles are grey, not that a palette was looked for and missed,
// as it does in PaletteNote.
std::string PngPaletteNote(const std::string& usedFile) {
    return usedFile.empty() ? "grey, no palette" : "in the palette of " + usedFile;
}

std::string ManifestNote(const std::string& path) {
    return "manifest " + path;
}

// The width and height are the PNG's own, not those the user gave, so the message shows the
// figures that hold.
std::string PngSizeGiven(const std::string& path, std::int32_t width, std::int32_t height) {
    return path + " is " + Number(width) + " x " + Number(height) +
           ", not the size -W and -H give; a PNG says its own size, so leave them out";
}

// The tiles are named in a manifest by plain names, and Of has a refusal for names that lead
// elsewhere. A manifest in another folder could therefore not point to its tiles.
std::string ManifestNotBesideTiles(const std::string& given) {
    return "the manifest " + given +
           " must lie beside the tiles, which it names without a folder: give a plain name, or "
           "the tiles' folder";
}

// The same rule as for the manifest, with one more file tied to the folder: the map names its
// tileset, and the tileset names the tiles.
std::string MapNotBesideTiles(const std::string& given) {
    return "the map " + given +
           " must lie beside the tiles, which it and its tileset name without a folder: give a "
           "plain name, or the tiles' folder";
}

// This has no subject of its own: the name of the option it is about must stand in front of it.
std::string TiledNeedsPng() {
    return "needs --format png: Tiled opens PNG tiles, not raw ones";
}

std::string MapNote(const std::string& map, const std::string& tileset, std::int64_t tiles) {
    return "map " + map + " (tileset " + tileset + ", " + Number(tiles) +
           (tiles == 1 ? " distinct tile)" : " distinct tiles)");
}

std::string BatchSummary(std::int64_t split, std::int64_t images) {
    return "Split " + Number(split) + " of " + Number(images) + " images";
}

std::string PreviewSummary(std::int32_t width, std::int32_t height, const std::string& path) {
    return "Wrote the preview of " + Number(width) + " x " + Number(height) + " pixels to " + path;
}

// Built from left to right: what was joined, the image and its size, the changed tiles if they
// were compared, the palette, and where the palette came from. Without a map, four tiles read
// "Joined 4 tiles into A (128 x 128), no palette". With a map, tiles is the number of cells and
// mapTiles the number of tiles they show: "Joined the 4 cells of M, showing 3 tiles, into A".
std::string JoinSummary(const JoinTold& told) {
    std::string line = told.map.empty()
                           ? "Joined " + Number(told.tiles) + (told.tiles == 1 ? " tile" : " tiles")
                           : "Joined the " + Number(told.tiles) +
                                 (told.tiles == 1 ? " cell" : " cells") + " of " + told.map +
                                 ", showing " + Number(told.mapTiles) +
                                 (told.mapTiles == 1 ? " tile," : " tiles,");
    line += " into " + told.image + " (" + Number(told.width) + " x " + Number(told.height) + ")";
    // What stands between this part and the palette. It becomes a semicolon once changed tiles are
    // told, because their list uses commas and the palette would otherwise read as one more tile
    // in it.
    std::string after = ", ";
    // No list at all means that nothing was compared, and the line says nothing of it. An empty
    // list means that the comparison found no difference, which is worth telling.
    if (told.changed) {
        const std::vector<std::string>& changed = *told.changed;
        after = "; ";
        if (changed.empty()) {
            line += ", none changed";
        } else {
            // The full number comes first and at most eight names follow, to keep the summary to a
            // readable length. Ten changed tiles give "10 changed:", eight names and "and 2 more".
            constexpr std::size_t FEW = 8;
            line += ", " + Number(std::ssize(changed)) + " changed: ";
            for (std::size_t i = 0; i < std::min(changed.size(), FEW); ++i) {
                line += (i == 0 ? "" : ", ") + changed[i];
            }
            if (changed.size() > FEW) {
                line += " and " + Number(static_cast<std::int64_t>(changed.size() - FEW)) + " more";
            }
        }
    }
    // A palette inside the image comes first, so a palette file's name is not told when both are
    // set.
    line += after + (told.paletteInside     ? "palette inside"
                     : told.palette.empty() ? "no palette"
                                            : "palette " + told.palette);
    // True exactly when the text above said "no palette". The sources below need it to explain an
    // absence instead of naming an origin.
    const bool none = !told.paletteInside && told.palette.empty();
    switch (told.from) {
        // Palette copies add no remark; the other sources are spelled out in brackets.
        case PaletteFrom::Copies:
            break;
        case PaletteFrom::Given:
            line += none ? " (none given)" : " (given)";
            break;
        case PaletteFrom::Manifest:
            line += none ? " (the manifest has none)" : " (the manifest's)";
            break;
        case PaletteFrom::Reference:
            line += " (the reference image's)";
            break;
        // Without a palette, the reason is that the tiles themselves are grey, so this says more
        // than that none was found.
        case PaletteFrom::Tiles:
            line += none ? " (the tiles are grey as qtesk-split wrote them)"
                         : " (carried by the tiles as qtesk-split wrote them)";
            break;
    }
    return line;
}

// The size is worked out by the caller. The text calls it the square side whatever the two figures
// are, so it suits only a guess with equal width and height.
std::string SizeGuessed(const std::string& image, std::int32_t width, std::int32_t height) {
    return "No -W or -H: " + image + " is taken as " + Number(width) + " x " + Number(height) +
           " (the square side); qtesk-split --sizes " + image + " lists every size that fits";
}

// Expects at least one tile, since first is named whatever the count. One tile leaves last unused,
// two are joined by "and", and from three on the names are the ends of a range: "3 tiles, A to C".
std::string TilesInFolder(const std::string& folder, const std::string& first,
                          const std::string& last, std::int64_t count) {
    return folder + " holds " +
           (count == 1
                ? "one tile, " + first
                : Number(count) + " tiles, " + first + (count == 2 ? " and " : " to ") + last);
}

// An image file without a header has one byte a pixel, so its length must equal width times
// height; this is for a length that no pair of multiples of 64 can make.
std::string NoAcceptedSizes(std::int64_t fileLength) {
    return "No width and height, both multiples of 64, make an image of " + Number(fileLength) +
           " bytes";
}

std::string NoAcceptedPngSize(const std::string& path, std::int32_t width, std::int32_t height) {
    return "No width and height, both multiples of 64, fit " + path + ", which is " +
           Number(width) + " x " + Number(height);
}

std::string PngSizeRefusalDetail(const std::string& path, std::int32_t width, std::int32_t height) {
    return "(" + path + " is " + Number(width) + " x " + Number(height) + ")";
}

// Shows the sum so that the user sees how far off the size is: 128 x 64 = 8192 bytes. The
// parameters are 64 bits wide, so the product of two 32-bit sizes cannot overflow; larger
// arguments would need checking before the call.
std::string SizeRefusalDetail(std::int64_t width, std::int64_t height, std::int64_t fileLength) {
    return "(" + Number(width) + " x " + Number(height) + " = " + Number(width * height) +
           " bytes, the file has " + Number(fileLength) + "; --sizes lists the sizes that fit)";
}

std::string ErrorWritingOutput() {
    return "Error writing the standard output";
}

std::string EmptyBase() {
    return "the base path must not be empty";
}

std::string EmptyPalette() {
    return "the palette file's name must not be empty";
}

std::string EmptyOutput() {
    return "the image's name must not be empty";
}

// Like the next one, this starts with a verb and needs the option's name in front of it.
std::string PaletteOnlyForPng() {
    return "gives the palette of PNG tiles or of a manifest's: use it with --format png or "
           "--manifest";
}

std::string PaletteFromOnlyForRaw() {
    return "takes a raw tile's palette copy; PNG tiles carry no copies (--palette FILE gives "
           "theirs)";
}

std::string EmptyManifest() {
    return "the manifest's name must not be empty";
}

std::string EmptyMap() {
    return "the map's name must not be empty";
}

std::string EmptyReference() {
    return "the reference image's name must not be empty";
}

// The tile asked for is passed as text, so what the user typed can be repeated as it was. Tiles
// are numbered from 0, hence the subtraction: 16 tiles are "0 to 15". The count must be at least 1
// for the range to mean anything, and 1 has its own wording, as "0 to 0" would read oddly.
std::string NoSuchTile(const std::string& given, std::int64_t count) {
    return "there is no tile " + given +
           (count == 1 ? "; the only tile is 0" : "; the tiles are 0 to " + Number(count - 1));
}

}  // namespace qtesk::cli::words
