#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "core/state/async_state.h"

namespace qiro::app {

struct IranProvince {
    QString name;
    QStringList cities;
};

// Provinces and cities of Iran, matched loosely: geocoders and users write
// Arabic or Persian letter forms, with or without "استان" and half-spaces.
class IranLocationsService {
public:
    explicit IranLocationsService(QList<IranProvince> provinces);

    // Persian letter forms unified, marks and tatweel dropped, half-spaces and
    // runs of white space made one space, Latin letters lower-cased, trimmed.
    static QString normalize(const QString &text);

    QStringList getProvinceNames() const;
    // Cities of the first province equal to the name after normalising, else
    // of the first that contains it or is contained in it; empty when none.
    QStringList getCityNamesForProvince(const QString &provinceName) const;
    // None for a blank text; else the listed name that matches, else the text
    // itself, trimmed. An equal name wins over an earlier partial match.
    std::optional<QString> findMatchingProvince(const std::optional<QString> &text) const;
    // The same within the province's cities (all cities for an empty province).
    std::optional<QString> findMatchingCity(const QString &provinceName, const std::optional<QString> &text) const;

    // A small built-in list for previews and until the full data is bundled.
    static QList<IranProvince> sampleProvinces();

private:
    QList<IranProvince> provinces_;
    QStringList normalizedNames_;
};

// Loaded once from the app's provinces-and-cities data.
using IranLocationsProvider = AsyncState<std::shared_ptr<const IranLocationsService>>;

// A provider that is ready at once with the given provinces.
IranLocationsProvider *makeIranLocationsProvider(QList<IranProvince> provinces, QObject *parent = nullptr);

struct ReverseGeocodeResult {
    std::optional<QString> province;
    std::optional<QString> city;
    std::optional<QString> address;
};

// One place found by name: the two lines the pickers show and its position.
struct LocationSearchResult {
    double lat = 0;
    double lng = 0;
    QString title;
    std::optional<QString> subtitle;
    // "LocationSearchResult(title: ..., lat: ..., lng: ...)", for logs.
    QString toString() const;
};

// Province, city and street address of a point, and places found by name.
// Implementations never throw: every failure completes with none or nothing.
class GavrelGeocodingService {
public:
    virtual ~GavrelGeocodingService() = default;
    virtual QCoro::Task<std::optional<ReverseGeocodeResult>> reverseGeocode(double latitude, double longitude) = 0;
    // Places matching `query` near the map's centre; none without a service.
    virtual QCoro::Task<QList<LocationSearchResult>> searchLocations(QString query, double latitude, double longitude);
};

// In-memory geocoder: answers with `answer` (none when unset) and records
// the points it was asked for.
class StubGavrelGeocodingService : public GavrelGeocodingService {
public:
    std::optional<ReverseGeocodeResult> answer;
    QList<QPair<double, double>> requests;
    QCoro::Task<std::optional<ReverseGeocodeResult>> reverseGeocode(double latitude, double longitude) override;
};

// The map service's tile layer: URL templates tried in order ("{z}/{x}/{y}",
// "{s}"). The composition root fills them from the map-service settings.
struct GavrelTileLayer {
    QStringList urlTemplates;
};

} // namespace qiro::app
