#pragma once

// Uploaded receipt pictures (logos), kept as PNG files named by their
// sanitised asset id, and the preparation that makes any grey picture
// printable: Lanczos-3 scaling and Floyd-Steinberg dithering.

#include "receipts/grey_image.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiro::agent::receipts {

// Decoding may take at most this much memory for the image.
inline constexpr std::uint64_t kMaxDecodedImageBytes = 512ull * 1024 * 1024;

class AssetStore {
public:
    // Creates <app data>/assets/images and its parents; a failure shows up
    // later as failing or empty operations.
    explicit AssetStore(const QString &app_data_dir);

    const QString &dir() const { return dir_; }

    // Writes the bytes unchanged (no decoding, no size limit here) and
    // returns the file's path. Throws AgentError (Io) when the write fails.
    QString save_image(std::string_view id, const QByteArray &bytes) const;
    // Stems of the "*.png" files, as the folder lists them; unsorted.
    std::vector<std::string> list_images() const;
    // The stored picture in grey, or nothing (missing, unreadable, not a PNG,
    // too large, corrupt).
    std::optional<GreyImage> load_image(std::string_view id) const;

    QString path_for(std::string_view id) const;

private:
    QString dir_;
};

// PNG bytes to grey (BT.709 luma). Transparent pixels are composited on
// white, so a logo with a transparent background prints only its visible
// pixels. Only PNG is accepted; nothing on any failure.
std::optional<GreyImage> decode_png_grey(const QByteArray &bytes);

// The size prepare_print_image gives: never wider than the source or
// max_width, aspect ratio kept, a height limit only shrinks; at least 1 x 1.
std::pair<std::uint32_t, std::uint32_t> print_image_size(std::uint32_t source_width, std::uint32_t source_height,
                                                         std::uint32_t max_width,
                                                         std::optional<std::uint32_t> height_limit);

// Lanczos-3 resampling (vertical pass first, unrounded in between).
GreyImage resize_lanczos3(const GreyImage &image, std::uint32_t width, std::uint32_t height);

// Floyd-Steinberg error diffusion to pure 0/255, in place, left to right on
// every row.
void dither_floyd_steinberg(GreyImage &image);

// Scales into the box and dithers; every pixel of the result is 0 or 255.
GreyImage prepare_print_image(const GreyImage &image, std::uint32_t max_width,
                              std::optional<std::uint32_t> height_limit);

} // namespace qiro::agent::receipts
