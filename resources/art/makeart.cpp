// Writes the program's pictures as PNG: the brushed-metal background, the logo and the icon, and
// the icon again for the desktop's icon theme in six sizes and as a scalable SVG.
// Only integer arithmetic and IEEE +, -, *, / and square roots, so every machine makes the same
// bytes.
//
//   qtesk-makeart BITMAPS ICONS

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb Mix(const Rgb& under, const Rgb& over, double amount) {
    return {under.r + (over.r - under.r) * amount, under.g + (over.g - under.g) * amount,
            under.b + (over.b - under.b) * amount};
}

std::uint8_t Byte(double value) {
    return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

// Deterministic pseudo-random numbers.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    int Between(int low, int high) {  // both included
        return low + static_cast<int>(Next() % static_cast<std::uint32_t>(high - low + 1));
    }

private:
    std::uint64_t state;
};

struct Indexed {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // rows from the top
    std::vector<Rgb> palette;
};

struct Canvas {
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h)) {}
    Rgb& At(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    int width, height;
    std::vector<Rgb> pixels;
};

// Brushed metal: rows of slightly different brightness with long streaks along them, a lighter
// band near the top and darker towards the bottom, in 92 nearly grey shades.
constexpr int METAL_WIDTH = 513, METAL_HEIGHT = 345, METAL_LEVELS = 92, KNOT = 64;

// The level of row y of the metal drawn scale times finer, before its streaks and grain. Integer
// arithmetic on the row's centre, measured in pixels of the picture at its own size.
int MetalRowLevel(int y, int scale, int stroke) {
    const int centre = 2 * y + 1 - scale, unit = 2 * scale;  // the centre is centre / unit
    const int distance = centre - 40 * unit, reach = 34 * unit;
    const int band = std::abs(distance) < reach
                         ? 19 * (reach * reach - distance * distance) / (reach * reach)
                         : 0;
    const int shade = -centre * 27 / (unit * METAL_HEIGHT);
    return 56 + band + shade + stroke / 2;
}

// Drawn scale times finer, the metal has the same strokes and streaks as at its own size, and
// grain as fine as its pixels: scratches of the same length and contrast, half as thin.
Indexed Background(int scale) {
    const int width = METAL_WIDTH * scale, height = METAL_HEIGHT * scale, knot = KNOT * scale;
    Indexed picture{
        width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height)), {}};
    for (int level = 0; level < METAL_LEVELS; ++level) {
        // Warm by a step in red and cool by one in blue, as polished steel looks.
        const double v = 106 + level;
        picture.palette.push_back({v + 1, v, v - 1});
    }

    // At its own size the grain comes from the brush's own numbers, between its rows' strokes.
    Random brush(129), fine(258);
    Random& grainFrom = scale == 1 ? brush : fine;
    const int keep = 4 * scale - 1, spread = scale == 1 ? 12 : 21;
    std::vector<int> streaks(static_cast<std::size_t>(METAL_WIDTH / KNOT + 2));
    int stroke = 0;
    for (int brushed = 0; brushed < METAL_HEIGHT; ++brushed) {
        // Streaks run on over a few rows before they fade into new ones.
        for (int& level : streaks) {
            level = (level * 2 + brush.Between(-28, 28)) / 3;
        }
        if (brush.Between(0, 2) == 0) {
            stroke = brush.Between(-16, 16);
        }
        for (int y = brushed * scale; y < (brushed + 1) * scale; ++y) {
            const int row = MetalRowLevel(y, scale, stroke);
            int grain = 0;
            for (int x = 0; x < width; ++x) {
                const int k = x / knot, t = x % knot;
                const int streak = (streaks[static_cast<std::size_t>(k)] * (knot - t) +
                                    streaks[static_cast<std::size_t>(k + 1)] * t) /
                                   knot;
                // Fine scratches: the grain runs on along the row.
                grain = (grain * keep + grainFrom.Between(-spread, spread)) / (keep + 1);
                picture.pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(
                    std::clamp(row + streak + grain, 0, METAL_LEVELS - 1));
            }
        }
        if (&grainFrom != &brush) {
            // The grain the picture at its own size draws here, so that the next strokes match.
            for (int x = 0; x < METAL_WIDTH; ++x) {
                brush.Next();
            }
        }
    }
    return picture;
}

// Shapes as distance functions, so letters and edges come out smooth.
using Shape = std::function<double(double x, double y)>;

Shape Segment(double ax, double ay, double bx, double by) {
    return [=](double x, double y) {
        const double dx = bx - ax, dy = by - ay;
        const double t =
            std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
        return std::sqrt(ex * ex + ey * ey);
    };
}

// An elliptical ring, or the part of it where keep(dx, dy) holds.
Shape Ring(double cx, double cy, double rx, double ry,
           const std::function<bool(double, double)>& keep = nullptr) {
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        if (keep && !keep(dx, dy)) {
            return 1e9;
        }
        const double q = std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
        return std::abs(q - 1) * std::min(rx, ry);
    };
}

double Nearest(const std::vector<Shape>& shapes, double x, double y) {
    double best = 1e9;
    for (const Shape& shape : shapes) {
        best = std::min(best, shape(x, y));
    }
    return best;
}

double Coverage(double distance, double halfWidth) {
    return std::clamp(halfWidth + 0.5 - distance, 0.0, 1.0);
}

// A rectangle raised by a bevel: lighter top and left edges, darker bottom and right ones.
void Bevel(Canvas& canvas, int left, int top, int right, int bottom, int depth, const Rgb& face,
           const Rgb& light, const Rgb& dark) {
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const int fromLeft = x - left, fromTop = y - top;
            const int fromRight = right - 1 - x, fromBottom = bottom - 1 - y;
            // The ring is split along the corners' diagonals: lit from the top left.
            const int nearLit = std::min(fromLeft, fromTop);
            const int nearShaded = std::min(fromRight, fromBottom);
            Rgb colour = face;
            if (std::min(nearLit, nearShaded) < depth) {
                colour = nearShaded < nearLit ? dark : light;
            }
            canvas.At(x, y) = colour;
        }
    }
}

struct Raised {
    Rgb face, light, dark;
};

Raised Lit(const Rgb& face) {
    return {face, Mix(face, {235, 255, 225}, 0.55), Mix(face, {10, 50, 15}, 0.6)};
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Four tiles, two by two: the program's emblem, as boxes and the depth of their bevels.
struct Emblem {
    Box tiles[4];
    int depth = 1;
};

Emblem LayOutEmblem(int left, int top, int side, int gap) {
    Emblem emblem;
    const int tile = (side - gap) / 2;
    emblem.depth = std::max(1, side / 16);
    for (int i = 0; i < 4; ++i) {
        const int x = left + (i % 2) * (tile + gap), y = top + (i / 2) * (tile + gap);
        emblem.tiles[i] = {x, y, x + tile, y + tile};
    }
    return emblem;
}

void Tiles(Canvas& canvas, int left, int top, int side, int gap, const Raised (&looks)[4]) {
    const Emblem emblem = LayOutEmblem(left, top, side, gap);
    for (int i = 0; i < 4; ++i) {
        const Box& box = emblem.tiles[i];
        Bevel(canvas, box.left, box.top, box.right, box.bottom, emblem.depth, looks[i].face,
              looks[i].light, looks[i].dark);
    }
}

const Raised GREEN_TILES[4] = {Lit({96, 200, 92}), Lit({58, 160, 70}), Lit({46, 142, 60}),
                               Lit({80, 184, 84})};

// Drawn scale times finer, every edge and letter falls where it does at its own size: the
// letters' shapes are measured in the pixels of that size and smoothed over the finer pixels.
Canvas Logo(int scale) {
    constexpr int WIDTH = 175, HEIGHT = 50;
    const int s = scale, width = WIDTH * s, height = HEIGHT * s;
    Canvas canvas(width, height);
    // The panel: grey, lighter at the top, with a bevel of two pixels.
    for (int y = 0; y < height; ++y) {
        const double down = std::clamp(((y + 0.5) / s - 0.5) / (HEIGHT - 1), 0.0, 1.0);
        const Rgb face = Mix({196, 196, 194}, {142, 142, 144}, down);
        for (int x = 0; x < width; ++x) {
            canvas.At(x, y) = face;
        }
    }
    for (int x = 0; x < width; ++x) {
        for (int d = 0; d < 2 * s; ++d) {
            const double amount = 0.7 - 0.25 * (d / s);
            canvas.At(x, d) = Mix(canvas.At(x, d), {250, 250, 248}, amount);
            canvas.At(x, height - 1 - d) = Mix(canvas.At(x, height - 1 - d), {60, 60, 64}, amount);
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int d = 0; d < 2 * s; ++d) {
            const double amount = 0.7 - 0.25 * (d / s);
            if (y >= d && y < height - d) {
                canvas.At(d, y) = Mix(canvas.At(d, y), {250, 250, 248}, amount);
                canvas.At(width - 1 - d, y) =
                    Mix(canvas.At(width - 1 - d, y), {60, 60, 64}, amount);
            }
        }
    }

    // The emblem, sunk into the panel.
    Bevel(canvas, 6 * s, 6 * s, 44 * s, 44 * s, 2 * s, {120, 124, 122}, {70, 72, 74},
          {232, 232, 230});
    Tiles(canvas, 9 * s, 9 * s, 32 * s, 2 * s, GREEN_TILES);

    // "QTesk" in green lettering with a dark edge and a soft shadow.
    const double cap = 11.5, base = 39.0, xHeight = 22.0;
    const std::vector<Shape> letters = {
        Ring(64, 25.25, 11.5, 13.75),
        Segment(68, 32, 77, 41.5),
        Segment(82, cap, 104, cap),
        Segment(93, cap, 93, base),
        Ring(116, 30.5, 8.5, 8.5,
             [](double dx, double dy) { return !(dx > 0 && dy > 0 && dy < dx * 1.6); }),
        Segment(108, 30.5, 124.5, 30.5),
        Ring(136, 26.25, 5.0, 4.25, [](double dx, double dy) { return !(dx > 0.5 && dy > 0); }),
        Ring(136, 34.75, 5.0, 4.25, [](double dx, double dy) { return !(dx < -0.5 && dy < 0); }),
        Segment(147, cap, 147, base),
        Segment(159, xHeight, 148.5, 32),
        Segment(152.5, 29, 160, base),
    };
    // How much of a pixel centred at (x, y) a stroke covers, both in pixels of the own size.
    const auto covered = [&](double x, double y, double halfWidth) {
        return Coverage(Nearest(letters, x, y) * s, halfWidth * s);
    };
    const double halfStroke = 2.4;
    for (int y = 0; y < height; ++y) {
        for (int x = 3 * s; x < width - 3 * s; ++x) {
            const double px = (x + 0.5) / s, py = (y + 0.5) / s;
            Rgb colour = canvas.At(x, y);
            colour =
                Mix(colour, {70, 72, 70}, 0.45 * covered(px - 1.5, py - 1.5, halfStroke + 0.8));
            colour = Mix(colour, {18, 72, 24}, covered(px, py, halfStroke + 1.0));
            const Rgb fill = Mix({150, 232, 110}, {34, 140, 48},
                                 std::clamp((py - cap) / (base - cap), 0.0, 1.0));
            colour = Mix(colour, fill, covered(px, py, halfStroke - 0.2));
            canvas.At(x, y) = colour;
        }
    }
    return canvas;
}

// The icon's parts at a given side, shared by the bitmaps and the scalable picture.
struct IconLayout {
    int side = 0;
    double radius = 0;  // of the plate's rounded corners
    int plateDepth = 1;
    Emblem emblem;
};

IconLayout LayOutIcon(int side) {
    const int inset = side / 8;
    return {side, side / 6.0, std::max(1, side / 16),
            LayOutEmblem(inset, inset, side - 2 * inset, std::max(2, side / 16))};
}

bool OnPlate(const IconLayout& layout, double x, double y) {
    const double cx = std::clamp(x, layout.radius, layout.side - layout.radius);
    const double cy = std::clamp(y, layout.radius, layout.side - layout.radius);
    const double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= layout.radius * layout.radius;
}

const Raised STEEL_PLATE{{176, 176, 174}, {236, 236, 234}, {92, 92, 96}};

// The emblem on a steel plate with rounded corners; outside the plate is left black.
Canvas DrawIcon(const IconLayout& layout) {
    Canvas canvas(layout.side, layout.side);
    Bevel(canvas, 0, 0, layout.side, layout.side, layout.plateDepth, STEEL_PLATE.face,
          STEEL_PLATE.light, STEEL_PLATE.dark);
    for (int i = 0; i < 4; ++i) {
        const Box& box = layout.emblem.tiles[i];
        Bevel(canvas, box.left, box.top, box.right, box.bottom, layout.emblem.depth,
              GREEN_TILES[i].face, GREEN_TILES[i].light, GREEN_TILES[i].dark);
    }
    return canvas;
}

// Deflate with the fixed codes, matching only at the pixel before and the pixel above: small for
// flat art, and written here, so the bytes never change with a compression library.
class BitSink {
public:
    // Values go out least significant bit first; Huffman codes most significant bit first.
    void Value(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            Bit((value >> i) & 1);
        }
    }
    void Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            Bit((code >> i) & 1);
        }
    }
    Bytes bytes;

private:
    void Bit(std::uint32_t bit) {
        if (used == 0) {
            bytes.push_back(0);
        }
        bytes.back() = static_cast<std::uint8_t>(bytes.back() | bit << used);
        used = (used + 1) % 8;
    }
    int used = 0;
};

void PutSymbol(BitSink& sink, int symbol) {
    const auto value = static_cast<std::uint32_t>(symbol);
    if (symbol < 144) {
        sink.Code(0x30 + value, 8);
    } else if (symbol < 256) {
        sink.Code(0x190 + value - 144, 9);
    } else if (symbol < 280) {
        sink.Code(value - 256, 7);
    } else {
        sink.Code(0xC0 + value - 280, 8);
    }
}

constexpr int LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void PutMatch(BitSink& sink, int length, int distance) {
    int code = 28;
    while (LENGTH_BASE[code] > length) {
        --code;
    }
    PutSymbol(sink, 257 + code);
    sink.Value(static_cast<std::uint32_t>(length - LENGTH_BASE[code]), LENGTH_EXTRA[code]);
    code = 29;
    while (DISTANCE_BASE[code] > distance) {
        --code;
    }
    sink.Code(static_cast<std::uint32_t>(code), 5);
    sink.Value(static_cast<std::uint32_t>(distance - DISTANCE_BASE[code]), DISTANCE_EXTRA[code]);
}

Bytes Deflate(const Bytes& data, const std::vector<std::size_t>& distances) {
    BitSink sink;
    sink.Value(1, 1);  // the last block
    sink.Value(1, 2);  // with the fixed codes
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t best = 0, bestDistance = 0;
        for (const std::size_t distance : distances) {
            std::size_t length = 0;
            while (distance <= at && length < 258 && at + length < data.size() &&
                   data[at + length] == data[at + length - distance]) {
                ++length;
            }
            if (length > best) {
                best = length;
                bestDistance = distance;
            }
        }
        if (best >= 3) {
            PutMatch(sink, static_cast<int>(best), static_cast<int>(bestDistance));
            at += best;
        } else {
            PutSymbol(sink, data[at++]);
        }
    }
    PutSymbol(sink, 256);  // the end of the block
    return sink.bytes;
}

void PutBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint32_t Crc32(const Bytes& bytes, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
        }
    }
    return ~crc;
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(out, start));
}

struct PngLayout {
    int width = 0, height = 0;
    std::uint8_t colourType = 6;  // indexed 3, RGB 2, RGBA 6
    std::size_t pixelBytes = 4;
    const std::vector<Rgb>* palette = nullptr;
    int scale = 0;  // drawn at scale times 72 dots per inch; none stated at 0
};

// Rows from the top, each led by its filter byte (none), in 8 bits a channel.
Bytes Png(const PngLayout& layout, const Bytes& rows) {
    Bytes header;
    PutBig32(header, static_cast<std::uint32_t>(layout.width));
    PutBig32(header, static_cast<std::uint32_t>(layout.height));
    header.insert(header.end(), {8, layout.colourType, 0, 0, 0});  // deflate, no filter, not laced

    const std::size_t rowBytes = 1 + layout.pixelBytes * static_cast<std::size_t>(layout.width);
    Bytes zlib = {0x78, 0x01};
    const Bytes deflated = Deflate(rows, {layout.pixelBytes, rowBytes});
    zlib.insert(zlib.end(), deflated.begin(), deflated.end());
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(zlib, b << 16 | a);

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(out, "IHDR", header);
    if (layout.palette) {
        // Every entry, used or not, so that the picture is read with a full colour table.
        Bytes entries;
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgb colour = i < layout.palette->size() ? (*layout.palette)[i] : Rgb{};
            entries.insert(entries.end(), {Byte(colour.r), Byte(colour.g), Byte(colour.b)});
        }
        PutChunk(out, "PLTE", entries);
    }
    if (layout.scale > 0) {
        Bytes density;
        PutBig32(density, static_cast<std::uint32_t>(2835 * layout.scale));
        PutBig32(density, static_cast<std::uint32_t>(2835 * layout.scale));
        density.push_back(1);  // per metre
        PutChunk(out, "pHYs", density);
    }
    PutChunk(out, "IDAT", zlib);
    PutChunk(out, "IEND", {});
    return out;
}

Bytes IndexedPng(const Indexed& picture, int scale) {
    Bytes rows;
    for (int y = 0; y < picture.height; ++y) {
        rows.push_back(0);
        const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
        rows.insert(rows.end(), row, row + picture.width);
    }
    return Png({picture.width, picture.height, 3, 1, &picture.palette, scale}, rows);
}

Bytes RgbPng(const Canvas& picture, int scale) {
    Bytes rows;
    for (int y = 0; y < picture.height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& colour = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
            rows.insert(rows.end(), {Byte(colour.r), Byte(colour.g), Byte(colour.b)});
        }
    }
    return Png({picture.width, picture.height, 2, 3, nullptr, scale}, rows);
}

// The window's icon in full colour. For the desktop's icon theme its rounded corners are
// smoothed: each pixel is as opaque as the share of sixteen points across it that lie on the
// plate. The program's own copy, for a desktop whose theme has none, keeps the sharp edge the
// window has always shown: a pixel is opaque when its centre lies on the plate.
Bytes IconPng(int side, bool smooth) {
    const IconLayout layout = LayOutIcon(side);
    const Canvas canvas = DrawIcon(layout);
    Bytes rows;
    for (int y = 0; y < side; ++y) {
        rows.push_back(0);
        for (int x = 0; x < side; ++x) {
            int covered = 0;
            if (smooth) {
                for (int i = 0; i < 16; ++i) {
                    covered += OnPlate(layout, x + (i % 4 + 0.5) / 4, y + (i / 4 + 0.5) / 4);
                }
            } else {
                covered = OnPlate(layout, x + 0.5, y + 0.5) ? 16 : 0;
            }
            const Rgb& colour = canvas.pixels[static_cast<std::size_t>(y * side + x)];
            if (covered == 0) {
                rows.insert(rows.end(), {0, 0, 0, 0});
            } else {
                rows.insert(rows.end(), {Byte(colour.r), Byte(colour.g), Byte(colour.b),
                                         static_cast<std::uint8_t>((covered * 255 + 8) / 16)});
            }
        }
    }
    return Png({side, side, 6, 4, nullptr, 0}, rows);
}

std::string Hex(const Rgb& colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", Byte(colour.r), Byte(colour.g),
                  Byte(colour.b));
    return text;
}

// The same bevel as Bevel draws, as shapes: lit ring, shaded half split along the corners'
// diagonals, face.
std::string SvgBevel(const Box& box, int depth, const Raised& look) {
    const int l = box.left, t = box.top, r = box.right, b = box.bottom, d = depth;
    char text[512];
    std::snprintf(text, sizeof text,
                  "  <rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n"
                  "  <path d=\"M%d %dL%d %dL%d %dL%d %dL%d %dL%d %dZ\" fill=\"%s\"/>\n"
                  "  <rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n",
                  l, t, r - l, b - t, Hex(look.light).c_str(), r, t, r, b, l, b, l + d, b - d,
                  r - d, b - d, r - d, t + d, Hex(look.dark).c_str(), l + d, t + d, r - l - 2 * d,
                  b - t - 2 * d, Hex(look.face).c_str());
    return text;
}

// The icon as a scalable picture, laid out as the bitmap of 256 pixels is.
std::string ScalableIcon() {
    const IconLayout layout = LayOutIcon(256);
    char head[512];
    std::snprintf(head, sizeof head,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "viewBox=\"0 0 %d %d\">\n"
                  " <clipPath id=\"plate\">\n"
                  "  <rect width=\"%d\" height=\"%d\" rx=\"%.3f\"/>\n"
                  " </clipPath>\n"
                  " <g clip-path=\"url(#plate)\">\n",
                  layout.side, layout.side, layout.side, layout.side, layout.side, layout.side,
                  layout.radius);
    std::string svg = head;
    svg += SvgBevel({0, 0, layout.side, layout.side}, layout.plateDepth, STEEL_PLATE);
    for (int i = 0; i < 4; ++i) {
        svg += SvgBevel(layout.emblem.tiles[i], layout.emblem.depth, GREEN_TILES[i]);
    }
    svg += " </g>\n</svg>\n";
    return svg;
}

bool Save(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool MakeFolder(const std::string& path) {
    std::error_code failed;
    std::filesystem::create_directories(path, failed);
    return !failed;
}

// The sizes of the desktop's icon theme; the program's own copy of the icon has 32 and 48.
constexpr int THEME_SIDES[] = {16, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qtesk-makeart BITMAPS ICONS\n");
        return 2;
    }
    const std::string bitmaps = argv[1], icons = argv[2];
    // The skin twice: for screens of one device pixel per logical one and for those of two.
    bool saved = MakeFolder(bitmaps) &&
                 Save(bitmaps + "/background.png", IndexedPng(Background(1), 1)) &&
                 Save(bitmaps + "/background@2x.png", IndexedPng(Background(2), 2)) &&
                 Save(bitmaps + "/logo.png", RgbPng(Logo(1), 1)) &&
                 Save(bitmaps + "/logo@2x.png", RgbPng(Logo(2), 2)) &&
                 Save(bitmaps + "/icon-32.png", IconPng(32, false)) &&
                 Save(bitmaps + "/icon-48.png", IconPng(48, false));
    for (const int side : THEME_SIDES) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        saved = saved && MakeFolder(icons + "/hicolor/" + size + "/apps") &&
                Save(icons + "/hicolor/" + size + "/apps/qtesk.png", IconPng(side, true));
    }
    const std::string svg = ScalableIcon();
    saved = saved && MakeFolder(icons + "/hicolor/scalable/apps") &&
            Save(icons + "/hicolor/scalable/apps/qtesk.svg", Bytes(svg.begin(), svg.end()));
    if (!saved) {
        std::fprintf(stderr, "qtesk-makeart: cannot write into %s or %s\n", bitmaps.c_str(),
                     icons.c_str());
        return 1;
    }
    return 0;
}
