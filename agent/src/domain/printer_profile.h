#pragma once

// The ESC/POS printer models the agent knows. Built in, never stored.

#include "domain/json_values.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qiro::agent {

enum class RasterMode { GsV0, EscAsterisk };

// "gs_v0" or "esc_asterisk".
QString rasterModeText(RasterMode mode);
Json rasterModeToJson(RasterMode mode);

struct PrinterProfile {
    QString id;
    QString display_name;
    quint32 paper_width_mm = 0;
    quint32 printable_width_px = 0;
    quint32 dpi = 0;
    quint32 columns_normal = 0;
    bool supports_cut = false;
    bool supports_partial_cut = false;
    bool supports_cash_drawer = false;
    std::uint8_t feed_before_cut = 0;
    RasterMode raster_mode = RasterMode::GsV0;

    Json toJson() const;
    bool operator==(const PrinterProfile &) const = default;
};

PrinterProfile generic80mmProfile();
PrinterProfile generic58mmProfile();
PrinterProfile epsonTmT20Profile();
PrinterProfile starTsp100Profile();
PrinterProfile xprinter80Profile();
PrinterProfile bixolonSrp350Profile();

// The six built-in profiles, a new list on each call; the first is the default.
std::vector<PrinterProfile> builtinPrinterProfiles();
// The profile whose id equals the text exactly; the default one otherwise.
PrinterProfile findPrinterProfile(const std::optional<QString> &profileId);

} // namespace qiro::agent
