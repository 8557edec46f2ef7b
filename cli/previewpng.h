#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loadedimage.h"
#include "messages.h"

// The whole preview, the image at 1:1 under its grid as the desktop program draws it, encoded as
// a PNG. It is composed one row at a time, so only the encoded file is held in memory. Empty when
// encoding fails.
std::optional<std::vector<std::uint8_t>> EncodePreviewPng(const LoadedImage& image);

// Writes it to the path; never over the image it was read from.
std::optional<Message> WritePreviewPng(const LoadedImage& image, const std::string& path);
