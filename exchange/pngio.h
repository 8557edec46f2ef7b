#pragma once

// What the PNG readers and writers share: where libpng's bytes come from and go, and
// how its failures come back. Not for use outside exchange/.

#include <png.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "image/rawfile.h"
#include "image/refusal.h"
#include "image/result.h"

namespace qtesk::exchange::pngio {

// The bytes of a PNG: in memory, or read from a file descriptor through a buffer, so that libpng's
// many small reads are few system calls. A file is read only as far as libpng asks.
class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes);
    // The buffer is made here, before any long jump can pass over it.
    explicit Input(image::InputFile& file);

    // The bytes that are at most still to come: a file's length when it is known, or -1.
    std::int64_t Available() const;

    // The width and height an IHDR right after the signature declares, before libpng reads
    // anything, so that a declared size that is refused is never given to libpng; none when the
    // start is not such a header, which libpng then refuses in its own words.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> DeclaredSize();

    // Why the last png_error was raised, for the failure the reader gives.
    image::Refusal FailureOf(const std::string& path) const;

    static void Read(png_structp png, png_bytep data, std::size_t length);
    static void OnError(png_structp png, png_const_charp text);
    static void OnWarning(png_structp png, png_const_charp text);

private:
    bool Fill();

    std::span<const std::uint8_t> memory;
    std::size_t at = 0;
    image::InputFile* file = nullptr;
    // Left as it is made: every byte is read into before it is used.
    std::unique_ptr<std::uint8_t[]> buffer;
    std::int64_t fileLength = -1;
    bool truncated = false;
    bool outOfMemory = false;
    std::optional<image::Refusal> readError;
    // libpng's text, kept without allocating, since it is copied on the way to a long jump.
    std::array<char, 128> account{};
};

// Where an encoder's bytes go: gathered in a buffer and written into the pending file in large
// parts, so that libpng's many small writes are few system calls.
class Output {
public:
    // The buffer is made here, before any long jump can pass over it.
    explicit Output(image::Replacement& into);

    // Writes what is gathered; false when the file refused it (Written says why).
    bool Flush();
    // The first failure to write, or Done.
    const image::Result<>& Written() const { return written; }

    static void Write(png_structp png, png_bytep data, std::size_t length);
    static void FlushNothing(png_structp png);
    // With the sizes and kinds in range, libpng fails only for memory or a failed write: the
    // caller tells which, in its own words.
    static void OnError(png_structp png, png_const_charp text);
    static void OnWarning(png_structp png, png_const_charp text);

private:
    image::Replacement& file;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t used = 0;
    image::Result<> written = image::Done{};
};

// Makes a write structure into the output, or null when there is no memory for one.
png_structp CreateWrite(Output& output, png_infop& info);

// Sets the read function and the limits of a hostile file: sides are libpng's widest, since the
// caller checks them before anything of the image is made; what libpng itself would keep of the
// chunks beside the image is held small, and chunks it does not know are skipped.
void PrepareRead(png_structp png, Input& input);

// Makes a read structure with the input's handlers, or null when there is no memory for one.
png_structp CreateRead(Input& input, png_infop& info);

}  // namespace qtesk::exchange::pngio
