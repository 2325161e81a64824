#include "test_support.h"
#include "qiro_test_paths.h"

#include "receipts/png_encoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <zbar.h>

namespace render_test {

RenderContext context(std::shared_ptr<const AssetStore> assets) {
    return RenderContext{build_font_system(), std::move(assets)};
}

RasterizedReceipt render(const std::vector<ReceiptBlock> &blocks, std::uint32_t width, std::uint32_t margin_left,
                         std::uint32_t margin_right, std::optional<float> font_scale,
                         std::optional<std::int32_t> spacing) {
    RasterRequest request;
    request.blocks = blocks;
    request.printable_width_px = width;
    request.margin_left_px = margin_left;
    request.margin_right_px = margin_right;
    request.font_scale = font_scale;
    request.line_spacing_px = spacing;
    return rasterize_receipt(context(), request);
}

std::vector<ReceiptBlock> blocks_from(const char *json_array) { return read_block_list(Json::parse(json_array)); }

std::vector<std::string> scan_codes(const ReceiptCanvas &canvas) {
    using namespace zbar; // the C API, wrapped in a namespace for C++
    std::vector<std::string> found;
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, canvas.width, canvas.height);
    zbar_image_set_data(image, canvas.pixels.data(), canvas.pixels.size(), nullptr);
    if (zbar_scan_image(scanner, image) > 0) {
        for (const zbar_symbol_t *s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
            found.push_back(std::string(zbar_get_symbol_name(zbar_symbol_get_type(s))) + ":" + zbar_symbol_get_data(s));
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return found;
}

std::size_t ink_in(const ReceiptCanvas &canvas, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                   std::uint32_t y1) {
    std::size_t n = 0;
    for (std::uint32_t y = y0; y < y1 && y < canvas.height; ++y)
        for (std::uint32_t x = x0; x < x1 && x < canvas.width; ++x)
            if (canvas.at(x, y) < 128) ++n;
    return n;
}

bool column_inked(const ReceiptCanvas &canvas, std::uint32_t x, std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t y = y0; y <= y1; ++y)
        if (y >= canvas.height || x >= canvas.width || canvas.at(x, y) != 0) return false;
    return true;
}

bool row_inked(const ReceiptCanvas &canvas, std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
    for (std::uint32_t x = x0; x <= x1; ++x)
        if (y >= canvas.height || x >= canvas.width || canvas.at(x, y) != 0) return false;
    return true;
}

QByteArray png_of(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString save_for_inspection(const ReceiptCanvas &canvas, const QString &name) {
    const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/test-output/receipts_render");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && canvas.width > 0 && canvas.height > 0)
        file.write(encode_grey_png(canvas.width, canvas.height, canvas.pixels));
    return path;
}

} // namespace render_test
