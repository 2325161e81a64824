#include "domain/printer_profile.h"

namespace qiro::agent {

namespace {

PrinterProfile make(const char *id, const char *name, quint32 paperMm, quint32 widthPx, quint32 columns,
                    bool partialCut, std::uint8_t feed) {
    PrinterProfile p;
    p.id = QString::fromLatin1(id);
    p.display_name = QString::fromUtf8(name);
    p.paper_width_mm = paperMm;
    p.printable_width_px = widthPx;
    p.dpi = 203;
    p.columns_normal = columns;
    p.supports_cut = true;
    p.supports_partial_cut = partialCut;
    p.supports_cash_drawer = true;
    p.feed_before_cut = feed;
    p.raster_mode = RasterMode::GsV0;
    return p;
}

} // namespace

QString rasterModeText(RasterMode mode) {
    return mode == RasterMode::GsV0 ? QStringLiteral("gs_v0") : QStringLiteral("esc_asterisk");
}

Json rasterModeToJson(RasterMode mode) { return Json(rasterModeText(mode).toStdString()); }

Json PrinterProfile::toJson() const {
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["display_name"] = display_name.toStdString();
    out["paper_width_mm"] = paper_width_mm;
    out["printable_width_px"] = printable_width_px;
    out["dpi"] = dpi;
    out["columns_normal"] = columns_normal;
    out["supports_cut"] = supports_cut;
    out["supports_partial_cut"] = supports_partial_cut;
    out["supports_cash_drawer"] = supports_cash_drawer;
    out["feed_before_cut"] = static_cast<unsigned>(feed_before_cut);
    out["raster_mode"] = rasterModeToJson(raster_mode);
    return out;
}

PrinterProfile generic80mmProfile() {
    return make("generic_80mm_203dpi", "Generic ESC/POS 80mm (203 DPI)", 80, 576, 48, true, 3);
}

PrinterProfile generic58mmProfile() {
    return make("generic_58mm_203dpi", "Generic ESC/POS 58mm (203 DPI)", 58, 384, 32, false, 3);
}

PrinterProfile epsonTmT20Profile() {
    return make("epson_tm_t20", "Epson TM-T20 / TM-T88 (80mm)", 80, 576, 48, true, 3);
}

PrinterProfile starTsp100Profile() {
    return make("star_tsp100", "Star Micronics TSP100 / TSP650 (80mm)", 80, 576, 48, true, 4);
}

PrinterProfile xprinter80Profile() {
    return make("xprinter_80", "Xprinter XP-N160I / XP-80C (80mm)", 80, 576, 48, true, 3);
}

PrinterProfile bixolonSrp350Profile() {
    return make("bixolon_srp350", "Bixolon SRP-350 / SRP-330 (80mm)", 80, 576, 48, true, 3);
}

std::vector<PrinterProfile> builtinPrinterProfiles() {
    return {generic80mmProfile(), generic58mmProfile(), epsonTmT20Profile(),
            starTsp100Profile(),  xprinter80Profile(),  bixolonSrp350Profile()};
}

PrinterProfile findPrinterProfile(const std::optional<QString> &profileId) {
    if (!profileId) return generic80mmProfile();
    for (PrinterProfile &profile : builtinPrinterProfiles())
        if (profile.id == *profileId) return profile;
    return generic80mmProfile();
}

} // namespace qiro::agent
