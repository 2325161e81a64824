/*
 * Finds stored PNGs in one folder, decodes them to 8-bit grey and turns a grey picture into black
 * and white at print size. The loading path goes from an id to a sanitised file name, to raw
 * bytes, to decode_png_grey; a missing, unreadable or rejected file ends in an empty optional. The
 * printing path works out the size, resamples only when it changes, and dithers last, because
 * resampling afterwards would bring greys back. The store keeps only the folder path, so each call
 * looks at the disk afresh.
 */
#include "receipts/image_asset_store.h"

#include "receipts/receipt_text.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace qiro::agent::receipts {
namespace {

constexpr double kPi = 3.14159265358979323846;

double sinc(double x) {
    // The limit at 0 is 1; the formula itself would divide 0 by 0 there.
    if (x == 0.0) return 1.0;
    const double a = x * kPi;
    return std::sin(a) / a;
}

double lanczos3(double x) {
    if (std::fabs(x) >= 3.0) return 0.0;
    return sinc(x) * sinc(x / 3.0);
}

// Source indices and normalised weights for every output sample of one axis.
struct Contribution {
    std::uint32_t first = 0;
    std::vector<double> weights;
};

// Maps each target sample's centre back into the source and weighs the samples around it. With 400
// shrunk to 100, scale is 4 and support 12, so target 0 has its centre at 2.0, reaches from -10 to
// 14 and uses samples 0 to 13. Both counts must be at least 1, which resize_lanczos3 checks first.
std::vector<Contribution> contributions(std::uint32_t source, std::uint32_t target) {
    std::vector<Contribution> out(target);
    const double ratio = static_cast<double>(source) / target;
    const double scale = std::max(ratio, 1.0); // stretch the kernel when shrinking
    const double support = 3.0 * scale;
    for (std::uint32_t i = 0; i < target; ++i) {
        const double centre = (i + 0.5) * ratio;
        const auto lo = static_cast<std::int64_t>(std::floor(centre - support));
        const auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
        // first is inclusive and last exclusive, so first + k stays inside the picture in both
        // passes.
        const std::uint32_t first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(lo, 0, source - 1));
        const std::uint32_t last = static_cast<std::uint32_t>(std::clamp<std::int64_t>(hi, 0, source));
        Contribution &c = out[i];
        c.first = first;
        double sum = 0.0;
        for (std::uint32_t j = first; j < last; ++j) {
            const double w = lanczos3((j + 0.5 - centre) / scale);
            c.weights.push_back(w);
            sum += w;
        }
        // Near a border part of the kernel is cut off and the weights no longer sum to 1; dividing
        // by the sum keeps a flat grey flat up to the edges.
        if (sum != 0.0)
            for (double &w : c.weights)
                w /= sum;
    }
    return out;
}

std::uint32_t round_u32(float v) {
    const float r = std::round(v); // halves away from zero
    // The negated test also sends NaN to 0, along with negative values.
    if (!(r > 0.0f)) return 0;
    if (r >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

// Rust-style extension rule: a name whose only dot leads has no extension.
bool split_png_name(const QString &name, QString &stem) {
    // "logo.png" gives "logo" and "a.b.png" gives "a.b"; the suffix is case-sensitive, so
    // "logo.PNG" is refused.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return false;
    if (name.mid(dot + 1) != QLatin1String("png")) return false;
    stem = name.left(dot);
    return true;
}

} // namespace

AssetStore::AssetStore(const QString &app_data_dir)
    : dir_(QDir(app_data_dir).filePath(QStringLiteral("assets/images"))) {
    QDir().mkpath(dir_);
}

// save_image and load_image both get their path here, so they agree on the name; ids that sanitise
// to the same name share one file.
QString AssetStore::path_for(std::string_view id) const {
    return QDir(dir_).filePath(QString::fromStdString(sanitize_asset_id(id)) + QStringLiteral(".png"));
}

std::vector<std::string> AssetStore::list_images() const {
    std::vector<std::string> ids;
    QDirIterator it(dir_, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        QString stem;
        if (split_png_name(it.fileName(), stem)) ids.push_back(stem.toStdString());
    }
    return ids;
}

std::optional<GreyImage> AssetStore::load_image(std::string_view id) const {
    QFile file(path_for(id));
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // A file larger than what its pixels may take cannot be a PNG we accept.
    if (static_cast<std::uint64_t>(file.size()) > kMaxDecodedImageBytes) return std::nullopt;
    // The size test comes first so that an oversized file is not read into memory.
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so the error state has to be asked as well.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return decode_png_grey(bytes);
}

std::optional<GreyImage> decode_png_grey(const QByteArray &bytes) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.constData(), kSignature, 8) != 0) return std::nullopt;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), static_cast<size_t>(bytes.size())))
        return std::nullopt;
    // Releases libpng's read state on every return from here on; after a finished read nothing is
    // left and the call does no harm.
    std::unique_ptr<png_image, void (*)(png_imagep)> guard(&image, png_image_free);
    if (image.width == 0 || image.height == 0) return std::nullopt;

    const bool plain_grey = image.format == PNG_FORMAT_GRAY; // 8-bit, no alpha, no palette
    image.format = plain_grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
    // Checked before allocating, as the header alone decides the size: at 4 bytes a pixel the 512
    // MiB limit allows 134217728 pixels.
    const std::uint64_t size = static_cast<std::uint64_t>(PNG_IMAGE_SAMPLE_SIZE(image.format)) *
                               PNG_IMAGE_SAMPLE_CHANNELS(image.format) * image.width * image.height;
    if (size > kMaxDecodedImageBytes) return std::nullopt;

    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    // Stride 0 means rows packed without padding, which the i * 4 indexing and the move into
    // grey.pixels rely on.
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return std::nullopt;

    GreyImage grey;
    grey.width = image.width;
    grey.height = image.height;
    if (plain_grey) {
        grey.pixels = std::move(buffer);
        return grey;
    }
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    grey.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *p = buffer.data() + i * 4;
        // Opaque pure red gives 54, a fully transparent pixel 255 whatever its colour, and black
        // at alpha 128 gives 127.
        const float luma = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
        const float alpha = p[3] / 255.0f;
        const float value = luma * alpha + 255.0f * (1.0f - alpha); // over white paper
        grey.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
    return grey;
}

std::pair<std::uint32_t, std::uint32_t> print_image_size(std::uint32_t source_width, std::uint32_t source_height,
                                                         std::uint32_t max_width,
                                                         std::optional<std::uint32_t> height_limit) {
    // 800 x 400 with max_width 576 gives 576 x 288; a height_limit of 200 then makes it 400 x 200.
    // Neither source side may be zero, as both are divided by.
    const float sw = static_cast<float>(source_width);
    const float sh = static_cast<float>(source_height);
    std::uint32_t width = std::min(max_width, source_width);
    std::uint32_t height = round_u32(static_cast<float>(width) * (sh / sw));
    if (height_limit && height > *height_limit) {
        height = *height_limit;
        width = round_u32(static_cast<float>(*height_limit) * (sw / sh));
    }
    // A very flat picture can round to nothing: 1000 x 1 at width 100 has a height of 0.1, which
    // becomes 1.
    return {std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1)};
}

GreyImage resize_lanczos3(const GreyImage &image, std::uint32_t width, std::uint32_t height) {
    GreyImage out;
    out.width = width;
    out.height = height;
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0) {
        out.pixels.assign(static_cast<std::size_t>(width) * height, 255);
        return out;
    }
    const std::uint32_t sw = image.width;
    const std::vector<Contribution> rows = contributions(image.height, height);
    const std::vector<Contribution> cols = contributions(sw, width);

    // Starts at zero because the loop adds into it. The kernel's negative lobes can push values
    // outside 0..255, and float keeps them for the horizontal pass.
    std::vector<float> vertical(static_cast<std::size_t>(height) * sw);
    for (std::uint32_t y = 0; y < height; ++y) {
        const Contribution &c = rows[y];
        float *dst = vertical.data() + static_cast<std::size_t>(y) * sw;
        for (std::size_t k = 0; k < c.weights.size(); ++k) {
            const auto w = static_cast<float>(c.weights[k]);
            const std::uint8_t *src = image.pixels.data() + static_cast<std::size_t>(c.first + k) * sw;
            for (std::uint32_t x = 0; x < sw; ++x)
                dst[x] += w * src[x];
        }
    }
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const float *src = vertical.data() + static_cast<std::size_t>(y) * sw;
        std::uint8_t *dst = out.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const Contribution &c = cols[x];
            float sum = 0.0f;
            for (std::size_t k = 0; k < c.weights.size(); ++k)
                sum += static_cast<float>(c.weights[k]) * src[c.first + k];
            // Without the clamp an overshoot such as 260 would wrap to 4, a black dot on white.
            dst[x] = static_cast<std::uint8_t>(std::lround(std::clamp(sum, 0.0f, 255.0f)));
        }
    }
    return out;
}

void dither_floyd_steinberg(GreyImage &image) {
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    auto spread = [&](std::uint32_t x, std::uint32_t y, int share) {
        std::uint8_t &p = image.pixels[static_cast<std::size_t>(y) * w + x];
        p = static_cast<std::uint8_t>(std::clamp(static_cast<int>(p) + share, 0, 255));
    };
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t &p = image.pixels[static_cast<std::size_t>(y) * w + x];
            const int old = p;
            // A grey of 100 turns 0 and leaves an error of 100: 43 goes right, 18 below left, 31
            // below and 6 below right. A grey of 200 turns 255, and its error of -55 darkens the
            // same neighbours, none of them visited yet.
            const int now = old >= 128 ? 255 : 0;
            p = static_cast<std::uint8_t>(now);
            const int error = old - now;
            // Integer shares truncate toward zero; error pushed past 0..255 is lost.
            if (x + 1 < w) spread(x + 1, y, error * 7 / 16);
            if (y + 1 < h) {
                if (x > 0) spread(x - 1, y + 1, error * 3 / 16);
                spread(x, y + 1, error * 5 / 16);
                if (x + 1 < w) spread(x + 1, y + 1, error * 1 / 16);
            }
        }
    }
}

GreyImage prepare_print_image(const GreyImage &image, std::uint32_t max_width,
                              std::optional<std::uint32_t> height_limit) {
    if (image.width == 0 || image.height == 0) return image;
    const auto [width, height] = print_image_size(image.width, image.height, max_width, height_limit);
    // Dithering works in place and the source is const, so an unchanged size still needs a copy.
    GreyImage out = (width == image.width && height == image.height) ? image : resize_lanczos3(image, width, height);
    dither_floyd_steinberg(out);
    return out;
}

} // namespace qiro::agent::receipts
