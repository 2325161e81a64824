#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace qiro::common::update {

// The product file at the root of every package: what the package installs.
inline constexpr const char *kProductFileName = "qiro-product.json";

struct ProductFile {
    QString name;
    QString version;
    int build = 0;
};

struct ExtractLimits {
    std::int64_t maxEntryBytes = std::int64_t{512} << 20;
    std::int64_t maxTotalBytes = std::int64_t{1} << 30;
    std::int64_t maxEntries = 20000;
};

struct ExtractResult {
    bool ok = false;
    QString error; // why the package was refused
    std::optional<ProductFile> product;
};

// Extracts the zip open on `fd` (the descriptor the digest was taken from,
// so the file checked is the file unpacked) into the empty folder `target`.
// Refuses absolute names, "..", links, devices and other non-regular
// entries, and entries or totals above the limits, before writing anything.
ExtractResult extractPackage(int fd, const QString &target, const ExtractLimits &limits = {});

// Reads the product file inside the zip open on `fd`, without extracting anything.
std::optional<ProductFile> readPackageProduct(int fd);

// Reads the product file of an installed tree.
std::optional<ProductFile> readProductFile(const QString &installDir);

} // namespace qiro::common::update
