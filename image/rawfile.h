#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "loadedimage.h"

// A file's length is handled as a 32-bit signed count.
inline constexpr std::int64_t MAX_FILE_BYTES = std::numeric_limits<std::int32_t>::max();

enum class ReadStatus { Ok, CannotOpen, TooLarge, ReadFailed, OutOfMemory };

struct FileContent {
    ReadStatus status = ReadStatus::Ok;
    std::vector<std::uint8_t> bytes;
    FileIdentity identity;
};

struct FileLength {
    ReadStatus status = ReadStatus::Ok;
    std::int64_t length = 0;
};

// Opens a regular file for reading only and reads it whole into a buffer of exactly its length;
// the file is closed again before this returns.
FileContent ReadWholeFile(const std::string& path);

// Opens the file as ReadWholeFile would, but only measures it.
FileLength MeasureFile(const std::string& path);

enum class WriteStatus { Ok, Failed, IsProtected };

// Creates (or empties) the file, writes all bytes and closes it. A file that is the protected one
// is left exactly as it was.
WriteStatus WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                           const FileIdentity& protectedFile);
