/*
 * Encodes a square tile as an 8-bit PNG in memory, reads a PNG tile back into palette indices, and
 * tells from a file's first bytes whether it begins as the encoder writes one. Reading has two
 * stages: Decode has libpng unpack the file into raw samples and colour tables, then Mapper turns
 * the samples into indices through a TilePalette and, when given, the tile's earlier indices.
 * libpng's failures come back by long jump, so the functions that call setjmp fill objects that
 * their caller owns. Recognising a written tile compares it with the encoder's own output, which
 * ties that check to the settings in Encode.
 */
#include "exchange/pngtile.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "exchange/pngio.h"

namespace qtesk::exchange {

namespace {

// Red is the lowest byte, and the top byte stays zero for 8-bit samples. TilePalette relies on
// that free byte to pack an index beside the colour.
image::Colour Rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return red | green << 8 | blue << 16;
}

image::Colour Grey(std::uint32_t value) {
    return Rgb(value, value, value);
}

}  // namespace

// An empty palette means 256 greys, entry i being the grey of value i; any other must hold 256
// red, green, blue triples, since bytes up to 3 * 255 + 2 are read.
TilePalette::TilePalette(std::span<const std::uint8_t> palette) : grey(palette.empty()) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        colours[i] = grey ? Grey(i) : Rgb(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
        // Colour above, index below, so one sort orders by colour and then by index. Entries 3 and
        // 7 that are both pure red (0x0000FF) become 0xFF03 and 0xFF07.
        sorted[i] = colours[i] << 8 | i;
    }
    std::sort(sorted.begin(), sorted.end());
}

// Gives the lowest index that has the colour. The key carries index 0, so the search stops at the
// first entry of that colour: with red at 3 and 7, key 0xFF00 lands on 0xFF03. Landing on another
// colour or at the end means the palette does not hold it.
TilePalette::Found TilePalette::Find(image::Colour colour) const {
    const std::uint32_t key = colour << 8;
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), key);
    if (at == sorted.end() || *at >> 8 != colour) {
        return {};
    }
    // Equal colours are neighbours after the sort, so looking one entry ahead is enough to know
    // whether the index was a choice among several.
    const bool shared = at + 1 != sorted.end() && at[1] >> 8 == colour;
    return {true, shared, static_cast<std::uint8_t>(*at & 0xFF)};
}

// The indices come out in ascending order, as sorted keeps them, and the list is empty for a
// colour that the palette lacks.
std::vector<std::uint8_t> TilePalette::IndicesOf(image::Colour colour) const {
    std::vector<std::uint8_t> indices;
    for (auto at = std::lower_bound(sorted.begin(), sorted.end(), colour << 8);
         at != sorted.end() && *at >> 8 == colour; ++at) {
        indices.push_back(static_cast<std::uint8_t>(*at & 0xFF));
    }
    return indices;
}

namespace {

// libpng's write callback, with the output vector as its io pointer. Bytes go after whatever the
// vector already holds, as nothing here clears it, and a failed encode leaves behind what was
// appended so far.
void Append(png_structp png, png_bytep data, std::size_t length) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    try {
        out.insert(out.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

// A real function is needed even though there is nothing to flush: given null, libpng falls back
// on its own flush, which takes the io pointer for a FILE.
void FlushNothing(png_structp) {}

// The sizes and kind are fixed, so what is left for libpng to fail on is memory: the caller says
// so in its own words.
void OnWriteError(png_structp png, png_const_charp) {
    // An error handler must not return to libpng. The jump lands on the setjmp in Encode.
    png_longjmp(png, 1);
}

// Given in place of null, for which libpng would print its warnings to stderr.
void OnWriteWarning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back here, so nothing with a destructor may be made
// between the setjmp and the end of this function.
bool Encode(png_structp png, png_infop info, const std::uint8_t* tile, std::size_t stride,
            const std::array<png_color, 256>* colours, std::vector<std::uint8_t>& out) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &out, Append, FlushNothing);
    // The level shows in the zlib header that PngTileKind compares, so after a change here, tiles
    // written earlier may no longer be taken as written by this encoder.
    png_set_compression_level(png, 1);
    // What the PNG standard advises for indexed pictures; for grey it saves the filter search.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // The header is set before the palette because png_set_PLTE checks the entries against the
    // colour type and depth set here.
    png_set_IHDR(png, info, image::TILE_SIZE, image::TILE_SIZE, 8,
                 colours ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colours) {
        png_set_PLTE(png, info, colours->data(), 256);
    }
    // Writes the signature and the chunks before the pixels; the depth, colour type and filter
    // must be settled by now.
    png_write_info(png, info);
    for (int y = 0; y < image::TILE_SIZE; ++y) {
        png_write_row(png, tile + static_cast<std::size_t>(y) * stride);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

// The tile is TILE_SIZE rows, each starting stride bytes after the last, one index or grey value a
// byte. An empty palette gives a grey PNG, otherwise 256 triples are read from it. The result is
// false when libpng could not make its structures or raised an error.
bool EncodePngTile(const std::uint8_t* tile, std::size_t stride,
                   std::span<const std::uint8_t> palette, std::vector<std::uint8_t>& out) {
    std::array<png_color, 256> colours{};
    for (std::size_t i = 0; i < colours.size() && !palette.empty(); ++i) {
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnWriteError, OnWriteWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded =
        info && Encode(png, info, tile, stride, palette.empty() ? nullptr : &colours, out);
    // Reached on success and failure alike, since the long jump ends inside Encode; libpng accepts
    // null structures here.
    png_destroy_write_struct(&png, &info);
    return encoded;
}

namespace {

// As the file declares it. The depth stays the file's own after Decode has asked for samples
// widened to a byte, and ScaledGrey depends on that.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int type = 0;
};

// What the chunks beside the pixels say about their colours.
struct Chunks {
    // In the order of the file; only the first entryCount are the file's, the rest stay black.
    std::array<image::Colour, 256> entries{};
    int entryCount = 0;
    std::array<std::uint8_t, 256> alpha{};  // of each entry
    // The one grey value or colour that stands for transparent, in the file's bits.
    bool transparentValue = false;
    png_color_16 transparent{};
};

using Pixels = std::array<std::uint8_t, 4 * image::TILE_BYTES>;

// Failed is an error libpng raised, explained by Input::FailureOf; Refused is a readable header
// with the wrong size or more than 8 bits a sample; Read means the pixels are complete.
enum class Stage { Failed, Refused, Read };

// As in Encode, nothing with a destructor between the setjmp and the end. The header is checked
// before any row is read, so a declared size never comes to be allocated.
Stage Decode(png_structp png, png_infop info, pngio::Input& input, Header& header, Chunks& chunks,
             Pixels& pixels, int& channels) {
    if (setjmp(png_jmpbuf(png))) {
        return Stage::Failed;
    }
    // Done under the setjmp because these calls may themselves raise an error.
    pngio::PrepareRead(png, input);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header.width, &header.height, &header.depth, &header.type, nullptr,
                 nullptr, nullptr);
    if (header.width != image::TILE_SIZE || header.height != image::TILE_SIZE || header.depth > 8) {
        return Stage::Refused;
    }
    png_colorp entries = nullptr;
    if (png_get_PLTE(png, info, &entries, &chunks.entryCount) != 0) {
        chunks.entryCount = std::clamp(chunks.entryCount, 0, 256);
        for (int i = 0; i < chunks.entryCount; ++i) {
            chunks.entries[static_cast<std::size_t>(i)] =
                Rgb(entries[i].red, entries[i].green, entries[i].blue);
        }
    } else {
        chunks.entryCount = 0;
    }
    // A tRNS chunk may list fewer entries than the palette, and those it leaves out are opaque.
    // With a single value of 0, entry 0 is transparent and entries 1 to 255 keep 0xFF.
    chunks.alpha.fill(0xFF);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p transparent = nullptr;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, &transparent) != 0) {
        if (header.type == PNG_COLOR_TYPE_PALETTE && alpha != nullptr) {
            std::copy_n(alpha, std::clamp(alphaCount, 0, 256), chunks.alpha.begin());
        } else if (transparent != nullptr) {
            chunks.transparentValue = true;
            chunks.transparent = *transparent;
        }
    }
    // Either way a sample comes to fill one byte, but an index must keep its value while a grey is
    // stretched: a 4-bit 10 stays 10 as an index and becomes 170 as a grey.
    if (header.depth < 8) {
        if (header.type == PNG_COLOR_TYPE_PALETTE) {
            png_set_packing(png);
        } else {
            png_set_expand_gray_1_2_4_to_8(png);
        }
    }
    // The transforms must be asked for before png_read_update_info, which applies them to the info
    // that the channel count and row length are then taken from.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    channels = png_get_channels(png, info);
    // The row pointers below are spaced by this length, so a longer row would be written over the
    // next one and, at the last, could pass the end of pixels.
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(image::TILE_SIZE * channels)) {
        png_error(png, "unexpected row length");
    }
    std::array<png_bytep, image::TILE_SIZE> rows{};
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = pixels.data() + y * image::TILE_SIZE * static_cast<std::size_t>(channels);
    }
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    return Stage::Read;
}

// Maps the decoded pixels to indices, pixel by pixel in rows from the top, and refuses at the
// first pixel that cannot be mapped.
class Mapper {
public:
    // Keeps references and copies nothing, so it must not outlive its arguments; Read uses it as a
    // temporary. The earlier indices may be null, and otherwise lie TILE_SIZE to a row without
    // gaps.
    Mapper(const Header& read, const Chunks& beside, int samples, const TilePalette& colours,
           const std::string& named, const std::uint8_t* before)
        : header(read),
          chunks(beside),
          channels(samples),
          palette(colours),
          path(named),
          was(before) {}

    // Rows are written as they are mapped, so after a refusal the target may hold part of the
    // tile.
    image::Result<TileRead> Map(const Pixels& pixels, std::uint8_t* into, std::size_t stride) {
        TileRead read;
        read.exact = Exact();
        // An index beyond the file's palette fails this test and goes to the loop below, which can
        // name its position.
        if (read.exact && header.type == PNG_COLOR_TYPE_PALETTE && Opaque() &&
            std::all_of(pixels.begin(), pixels.begin() + image::TILE_BYTES,
                        [&](std::uint8_t entry) { return entry < chunks.entryCount; })) {
            // The tile as the split wrote it: its rows as they are.
            for (std::size_t y = 0; y < image::TILE_SIZE; ++y) {
                std::memcpy(into + y * stride, pixels.data() + y * image::TILE_SIZE,
                            image::TILE_SIZE);
            }
            return read;
        }
        const std::uint8_t* pixel = pixels.data();
        for (std::int32_t y = 0; y < image::TILE_SIZE; ++y) {
            std::uint8_t* row = into + static_cast<std::size_t>(y) * stride;
            for (std::int32_t x = 0; x < image::TILE_SIZE; ++x, pixel += channels) {
                image::Colour colour = 0;
                std::uint32_t alpha = 0xFF;
                if (header.type == PNG_COLOR_TYPE_PALETTE) {
                    const std::uint8_t entry = pixel[0];
                    if (entry >= chunks.entryCount) {
                        return image::Refusal{.kind = image::Why::PngIndexOutsidePalette,
                                              .path = path,
                                              .number = entry,
                                              .count = chunks.entryCount,
                                              .x = x,
                                              .y = y};
                    }
                    alpha = chunks.alpha[entry];
                    // The two palettes agree, so the entry is the index, even if it differs from
                    // the earlier one of the same colour. A fully transparent entry keeps its
                    // index too; a partly transparent one goes on to be refused.
                    if (read.exact && (alpha == 0xFF || alpha == 0)) {
                        row[x] = entry;
                        continue;
                    }
                    colour = chunks.entries[entry];
                } else {
                    colour = ColourOf(pixel, alpha);
                }
                // Only fully opaque and fully transparent pixels are mapped. A transparent one
                // still goes by the colour stored under it, and is refused if the palette lacks
                // that colour.
                if (alpha != 0 && alpha != 0xFF) {
                    return image::Refusal{.kind = image::Why::PngPartialAlpha,
                                          .path = path,
                                          .number = alpha,
                                          .x = x,
                                          .y = y};
                }
                // An unchanged colour keeps its index, whichever of several it was.
                if (was != nullptr) {
                    // If entries 3 and 7 are the same red and the pixel was 7, a truecolour file
                    // gives back 7, where the search alone would give 3.
                    const std::uint8_t before = was[y * image::TILE_SIZE + x];
                    if (palette.At(before) == colour) {
                        row[x] = before;
                        continue;
                    }
                }
                const TilePalette::Found found = Find(colour);
                if (!found.held) {
                    return image::Refusal{.kind = alpha == 0 ? image::Why::PngTransparentForeign
                                                             : image::Why::PngForeignColour,
                                          .path = path,
                                          .x = x,
                                          .y = y,
                                          .colour = colour};
                }
                // The lowest of several indices was taken without an earlier one to settle it. The
                // first such pixel is kept for the report, and the count covers each of them.
                if (found.shared && !read.exact) {
                    if (!read.lowest) {
                        read.lowest = LowestTaken{x, y, colour, found.index};
                    }
                    ++read.lowestPixels;
                }
                row[x] = found.index;
            }
        }
        return read;
    }

private:
    // Testing the whole array works for short palettes because Decode fills it with 0xFF first.
    bool Opaque() const {
        return std::all_of(chunks.alpha.begin(), chunks.alpha.end(),
                           [](std::uint8_t alpha) { return alpha == 0xFF; });
    }

    // The file's palette is the image's at every entry it has; a grey file's is the grey of each
    // value.
    bool Exact() const {
        // A shorter palette can match: 16 entries equal to the image's first 16 are enough, as no
        // valid index goes past them.
        if (header.type == PNG_COLOR_TYPE_PALETTE) {
            for (int i = 0; i < chunks.entryCount; ++i) {
                const auto entry = static_cast<std::uint8_t>(i);
                if (chunks.entries[entry] != palette.At(entry)) {
                    return false;
                }
            }
            return true;
        }
        return palette.IsGrey() && (header.type & PNG_COLOR_MASK_COLOR) == 0;
    }

    // The colour and alpha of a pixel of a grey or truecolour file, 8 bits a sample.
    image::Colour ColourOf(const std::uint8_t* pixel, std::uint32_t& alpha) const {
        // Alpha is written only when the file gives the pixel one, so the caller's 0xFF stands for
        // the rest. The transparent value is compared here because the transforms in Decode do not
        // turn it into an alpha sample.
        if ((header.type & PNG_COLOR_MASK_COLOR) == 0) {
            if (chunks.transparentValue && pixel[0] == ScaledGrey(chunks.transparent.gray)) {
                alpha = 0;
            } else if ((header.type & PNG_COLOR_MASK_ALPHA) != 0) {
                alpha = pixel[1];
            }
            return Grey(pixel[0]);
        }
        if ((header.type & PNG_COLOR_MASK_ALPHA) != 0) {
            alpha = pixel[3];
        } else if (chunks.transparentValue && pixel[0] == chunks.transparent.red &&
                   pixel[1] == chunks.transparent.green && pixel[2] == chunks.transparent.blue) {
            alpha = 0;
        }
        return Rgb(pixel[0], pixel[1], pixel[2]);
    }

    // A grey file of fewer bits is read scaled to 8, its transparent value with it.
    std::uint32_t ScaledGrey(std::uint32_t value) const {
        // The factor is 255 over the largest value of the depth: 255 for 1 bit, 85 for 2, 17 for
        // 4. A 2-bit transparent value of 2 becomes 170, just as libpng widens the pixels it is
        // compared with.
        return header.depth < 8 ? value * (0xFFu / ((1u << header.depth) - 1)) : value;
    }

    // Neighbouring pixels mostly share their colour.
    TilePalette::Found Find(image::Colour colour) {
        // The flag is needed because the initial lastColour of 0 is also black: without it, a tile
        // starting with black would get a result that was never looked up.
        if (!known || colour != lastColour) {
            last = palette.Find(colour);
            lastColour = colour;
            known = true;
        }
        return last;
    }

    const Header& header;
    const Chunks& chunks;
    int channels;
    const TilePalette& palette;
    const std::string& path;
    const std::uint8_t* was;
    bool known = false;
    image::Colour lastColour = 0;
    TilePalette::Found last;
};

image::Result<TileRead> Read(pngio::Input& input, const TilePalette& palette,
                             const std::string& path, std::uint8_t* into, std::size_t stride,
                             const std::uint8_t* was) {
    Header header;
    Chunks chunks;
    int channels = 0;
    // Left uncleared, since Map runs only after Stage::Read, when libpng has filled the samples it
    // goes through.
    Pixels pixels;
    // A size other than a tile's is refused before libpng sees it: a huge declared height would
    // otherwise let it take the image data's chunk whole, however long it says it is.
    if (const auto declared = input.DeclaredSize();
        declared && (declared->first != image::TILE_SIZE || declared->second != image::TILE_SIZE)) {
        return image::Refusal{.kind = image::Why::PngTileWrongSize,
                              .path = path,
                              .number = declared->first,
                              .count = declared->second};
    }
    png_infop info = nullptr;
    // DeclaredSize looked ahead without moving the input's position, so libpng still starts at the
    // signature.
    png_structp png = pngio::CreateRead(input, info);
    if (png == nullptr) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
    const Stage stage = Decode(png, info, input, header, chunks, pixels, channels);
    // Freed before the outcome is looked at, so no later return or exception has libpng structures
    // to release. The failure's account lives in input and outlasts them.
    png_destroy_read_struct(&png, &info, nullptr);
    switch (stage) {
        case Stage::Failed:
            return input.FailureOf(path);
        case Stage::Refused:
            // A wrong size gets this far when DeclaredSize had none to give, as when the first
            // read from the file brought fewer than 24 bytes. Otherwise the depth was the reason.
            if (header.width != image::TILE_SIZE || header.height != image::TILE_SIZE) {
                return image::Refusal{.kind = image::Why::PngTileWrongSize,
                                      .path = path,
                                      .number = header.width,
                                      .count = header.height};
            }
            return image::Refusal{
                .kind = image::Why::PngBitDepth, .path = path, .number = header.depth};
        case Stage::Read:
            break;
    }
    return Mapper(header, chunks, channels, palette, path, was).Map(pixels, into, stride);
}

// How EncodePngTile begins a tile, grey and indexed (the palette's entries aside), as far as the
// first bytes of the compressed pixels.
struct Beginnings {
    std::vector<std::uint8_t> grey;
    std::vector<std::uint8_t> indexed;
};

// The signature (8), the chunk's length and name (8), its data (13) and its checksum (4).
constexpr std::size_t IHDR_END = 33;
// The 12 are the palette chunk's length, name and checksum, 4 bytes each.
constexpr std::size_t PLTE_END = IHDR_END + 12 + image::PALETTE_BYTES;
// A chunk's length and type, and the zlib stream's header.
constexpr std::size_t IDAT_HEAD = 8 + 2;

// Taken from a real encode of a blank tile, so it follows any change in Encode. The part kept does
// not depend on the pixels, apart from the data's length, which DataBeginsAs passes over. Made at
// the first call and shared afterwards.
const Beginnings& TileBeginnings() {
    static const Beginnings beginnings = [] {
        const std::vector<std::uint8_t> blank(image::TILE_BYTES);
        const std::vector<std::uint8_t> palette(image::PALETTE_BYTES);
        Beginnings made;
        EncodePngTile(blank.data(), image::TILE_SIZE, {}, made.grey);
        EncodePngTile(blank.data(), image::TILE_SIZE, palette, made.indexed);
        made.grey.resize(IHDR_END + IDAT_HEAD);
        made.indexed.resize(PLTE_END + IDAT_HEAD);
        return made;
    }();
    return beginnings;
}

// The bytes agree with how a tile begins from at on, the image data's length aside.
bool DataBeginsAs(std::span<const std::uint8_t> file, const std::vector<std::uint8_t>& begins,
                  std::size_t at) {
    // Skipping the 4 length bytes leaves the chunk's name and the two bytes of the zlib header to
    // compare. The size is tested first so that the comparison stays inside the file's bytes.
    return file.size() >= begins.size() &&
           std::equal(begins.begin() + static_cast<std::ptrdiff_t>(at + 4), begins.end(),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

}  // namespace

// Judges by the start of the file alone and decodes nothing, so a match says nothing about the
// pixels. A file that begins neither way gives the kind as it was first made, not a refusal.
image::Result<TileKind> PngTileKind(const image::InputFile& file) {
    const Beginnings& begins = TileBeginnings();
    std::array<std::uint8_t, PLTE_END + IDAT_HEAD> start{};
    const auto got = static_cast<std::size_t>(std::min<std::int64_t>(file.Length(), start.size()));
    if (image::Result<> read = file.ReadExactlyAt(std::span(start.data(), got), 0); !read.Ok()) {
        return read.Failure();
    }
    const std::span<const std::uint8_t> bytes(start.data(), got);
    TileKind kind;
    if (got >= IHDR_END + IDAT_HEAD &&
        std::equal(begins.grey.begin(), begins.grey.begin() + IHDR_END, bytes.begin())) {
        // Another chunk between the header and the pixels, as an editor may add, makes this false
        // although the header matched.
        kind.asWritten = DataBeginsAs(bytes, begins.grey, IHDR_END);
    } else if (got == start.size() &&
               std::equal(begins.indexed.begin(), begins.indexed.begin() + IHDR_END + 8,
                          bytes.begin())) {
        // The match covered the palette chunk's length and name, so a full 256 entries follow.
        // They are handed back even when the data after them does not begin as written.
        kind.palette.assign(bytes.begin() + IHDR_END + 8,
                            bytes.begin() + IHDR_END + 8 + image::PALETTE_BYTES);
        kind.asWritten = DataBeginsAs(bytes, begins.indexed, PLTE_END);
    }
    return kind;
}

image::Result<TileRead> ReadPngTile(std::span<const std::uint8_t> png, const TilePalette& palette,
                                    const std::string& path, std::uint8_t* into, std::size_t stride,
                                    const std::uint8_t* was) {
    // The path only names the image in refusals; the bytes must stay in place until the read is
    // over, as the input just points to them.
    pngio::Input input(png);
    return Read(input, palette, path, into, stride, was);
}

image::Result<TileRead> ReadPngTile(image::InputFile& file, const TilePalette& palette,
                                    std::uint8_t* into, std::size_t stride,
                                    const std::uint8_t* was) {
    const std::string& path = file.Path();
    // An input over a file allocates its read buffer, so running out of memory there becomes a
    // refusal like the others.
    try {
        pngio::Input input(file);
        return Read(input, palette, path, into, stride, was);
    } catch (const std::bad_alloc&) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
}

}  // namespace qtesk::exchange
