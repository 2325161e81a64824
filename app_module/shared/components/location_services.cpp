/*
 * Turns loosely typed province and city names into the spelling of a fixed list, and holds the
 * simple geocoder answers. Both sides of a comparison pass through the same normalising step:
 * province names once at construction, city names at each lookup. A match is an index into the
 * normalised list that is then used on the original list, so the two must keep the same order and
 * length. A text that matches nothing comes back trimmed instead of being rejected.
 */
#include "shared/components/location_services.h"
#include "common/text/persian_digits.h"

namespace qiro::app {

// The loop reads the member, since the parameter has already been moved from. Entry i of
// normalizedNames_ belongs to provinces_[i].
IranLocationsService::IranLocationsService(QList<IranProvince> provinces) : provinces_(std::move(provinces)) {
    for (const auto &p : provinces_)
        normalizedNames_.append(normalize(p.name));
}

QString IranLocationsService::normalize(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : common::toAsciiDigits(text)) {
        const char16_t u = c.unicode();
        switch (u) {
        case 0x064A:
        case 0x0649:
        case 0x06D2:
        case 0x0626: out.append(QChar(0x06CC)); continue; // ی
        case 0x0643: out.append(QChar(0x06A9)); continue; // ک
        case 0x0629:
        case 0x06C0:
        case 0x06D5: out.append(QChar(0x0647)); continue; // ه
        // Alef with madda (0x0622) is not folded here, so "آمل" and "امل" stay different names.
        case 0x0623:
        case 0x0625:
        case 0x0671: out.append(QChar(0x0627)); continue; // ا
        case 0x0624: out.append(QChar(0x0648)); continue; // و
        case 0x200C:
        case 0x200D:
        case 0x00A0: out.append(QLatin1Char(' ')); continue;
        case 0x0640: continue; // tatweel
        default: break;
        }
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670) continue; // harakat
        out.append(c.isSpace() ? QLatin1Char(' ') : c.toLower());
    }
    // "استان تهران" and "شهر تهران" name the same place as "تهران".
    for (const QString &word : {QStringLiteral("استان"), QStringLiteral("شهرستان"), QStringLiteral("شهر")})
        out.remove(word);
    // Blanks are dropped, not squeezed: "آذربایجانشرقی" and "آذربایجان  شرقی"
    // are the file's "آذربایجان شرقی".
    QString compact;
    // This pass comes after the words are removed, so the blank left behind by "استان " goes too.
    // The words are also cut out of the middle of names: "اسلامشهر" becomes "اسلام". That still
    // matches because listed names are cut the same way. "شهرستان" has to go before "شهر", or
    // "ستان" would be left over.
    compact.reserve(out.size());
    for (const QChar c : out)
        if (!c.isSpace()) compact.append(c);
    return compact;
}

QStringList IranLocationsService::getProvinceNames() const {
    QStringList names;
    for (const auto &p : provinces_)
        names.append(p.name);
    return names;
}

namespace {
// Index of the first equal name, else of the first that contains or is
// contained in `key` (both normalised); -1 for none or an empty key.
int bestMatch(const QStringList &normalized, const QString &key) {
    // Every string contains the empty one, so without this check an empty key would match the
    // first name that is not empty.
    if (key.isEmpty()) return -1;
    // The whole list is searched for an equal name before partial matches count. Among all sample
    // cities, "ساری" contains the earlier "ری" and would otherwise be answered with it.
    const int exact = normalized.indexOf(key);
    if (exact >= 0) return exact;
    for (int i = 0; i < normalized.size(); ++i) {
        const QString &n = normalized[i];
        // A name that normalises to nothing is skipped, because any key would contain it. Partial
        // matches work both ways: "آذربایجان" finds "آذربایجان شرقی", and a longer text finds the
        // name inside it.
        if (!n.isEmpty() && (n.contains(key) || key.contains(n))) return i;
    }
    return -1;
}
} // namespace

QStringList IranLocationsService::getCityNamesForProvince(const QString &provinceName) const {
    const int i = bestMatch(normalizedNames_, normalize(provinceName));
    return i < 0 ? QStringList() : provinces_[i].cities;
}

std::optional<QString> IranLocationsService::findMatchingProvince(const std::optional<QString> &text) const {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    const int i = bestMatch(normalizedNames_, normalize(*text));
    // The result alone does not tell a match from an echo of the input. The text "استان" is not
    // blank, but its key is empty, so it is returned as it stands.
    return i < 0 ? text->trimmed() : provinces_[i].name;
}

std::optional<QString> IranLocationsService::findMatchingCity(const QString &provinceName,
                                                              const std::optional<QString> &text) const {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    QStringList cities;
    // A blank province pools the cities in province order, so the first of several equal names
    // wins. A province that is given but unknown yields an empty list, and the text is then
    // returned trimmed.
    if (provinceName.trimmed().isEmpty()) {
        for (const auto &p : provinces_)
            cities += p.cities;
    } else {
        cities = getCityNamesForProvince(provinceName);
    }
    QStringList normalized;
    normalized.reserve(cities.size());
    for (const auto &c : cities)
        normalized.append(normalize(c));
    const int i = bestMatch(normalized, normalize(*text));
    return i < 0 ? text->trimmed() : cities[i];
}

QList<IranProvince> IranLocationsService::sampleProvinces() {
    return {
        {QStringLiteral("تهران"),
         {QStringLiteral("تهران"), QStringLiteral("اسلامشهر"), QStringLiteral("شهریار"), QStringLiteral("ری"),
          QStringLiteral("ورامین"), QStringLiteral("دماوند")}},
        {QStringLiteral("البرز"),
         {QStringLiteral("کرج"), QStringLiteral("فردیس"), QStringLiteral("نظرآباد"), QStringLiteral("هشتگرد")}},
        {QStringLiteral("اصفهان"),
         {QStringLiteral("اصفهان"), QStringLiteral("کاشان"), QStringLiteral("نجف‌آباد"),
          QStringLiteral("خمینی‌شهر")}},
        {QStringLiteral("فارس"), {QStringLiteral("شیراز"), QStringLiteral("مرودشت"), QStringLiteral("کازرون")}},
        {QStringLiteral("خراسان رضوی"), {QStringLiteral("مشهد"), QStringLiteral("نیشابور"), QStringLiteral("سبزوار")}},
        {QStringLiteral("آذربایجان شرقی"), {QStringLiteral("تبریز"), QStringLiteral("مراغه"), QStringLiteral("مرند")}},
        {QStringLiteral("گیلان"), {QStringLiteral("رشت"), QStringLiteral("لاهیجان"), QStringLiteral("انزلی")}},
        {QStringLiteral("مازندران"), {QStringLiteral("ساری"), QStringLiteral("بابل"), QStringLiteral("آمل")}},
        {QStringLiteral("خوزستان"), {QStringLiteral("اهواز"), QStringLiteral("دزفول"), QStringLiteral("آبادان")}},
        {QStringLiteral("کرمان"), {QStringLiteral("کرمان"), QStringLiteral("رفسنجان"), QStringLiteral("سیرجان")}},
    };
}

namespace {
// The list is a by-value parameter, so it lives in the coroutine's own frame and does not depend
// on the lambda that made the call.
QCoro::Task<std::shared_ptr<const IranLocationsService>> readyLocations(QList<IranProvince> provinces) {
    co_return std::make_shared<const IranLocationsService>(std::move(provinces));
}
} // namespace

IranLocationsProvider *makeIranLocationsProvider(QList<IranProvince> provinces, QObject *parent) {
    // The lambda keeps its own copy and passes on another one at each call, so it can be called
    // repeatedly.
    return new IranLocationsProvider([provinces] { return readyLocations(provinces); }, parent);
}

QString LocationSearchResult::toString() const {
    // 17 significant digits are enough to read the same double back. The arg overload with several
    // strings replaces all markers in one pass, so a "%2" inside a title is left alone.
    return QStringLiteral("LocationSearchResult(title: %1, lat: %2, lng: %3)")
        .arg(title, QString::number(lat, 'g', 17), QString::number(lng, 'g', 17));
}

// The default for geocoders without a name search: it completes with an empty list and ignores the
// query and centre.
QCoro::Task<QList<LocationSearchResult>> GavrelGeocodingService::searchLocations(QString, double, double) {
    co_return QList<LocationSearchResult>{};
}

QCoro::Task<std::optional<ReverseGeocodeResult>> StubGavrelGeocodingService::reverseGeocode(double latitude,
                                                                                            double longitude) {
    requests.append({latitude, longitude});
    std::optional<ReverseGeocodeResult> copy = answer; // co_return would move from the member
    co_return copy;
}

} // namespace qiro::app
