#pragma once

#include "common/json/json.h"
#include "shared/components/location_services.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

namespace qiro::app {

// Place search and reverse geocoding over HTTP: the product's map service
// first, OpenStreetMap's Nominatim as the fallback. Each request has four
// seconds; nothing here ever reports a failure to its caller.
class HttpGavrelGeocodingService : public GavrelGeocodingService {
public:
    struct Settings {
        QUrl mapServiceBase; // empty: straight to Nominatim
        QUrl nominatimBase;  // empty: no fallback
        QString mapServiceKey;
    };

    explicit HttpGavrelGeocodingService(Settings settings);
    ~HttpGavrelGeocodingService() override;

    QCoro::Task<QList<LocationSearchResult>> searchLocations(QString query, double latitude, double longitude) override;
    QCoro::Task<std::optional<ReverseGeocodeResult>> reverseGeocode(double latitude, double longitude) override;

    const Settings &settings() const { return settings_; }

    // The settings from the environment: QIRO_MAP_SERVICE_URL and
    // QIRO_NOMINATIM_URL, else, for a cloud on this machine, its own "/map"
    // and "/nominatim" routes, else the public Nominatim alone.
    static Settings settingsFor(const QString &apiBaseUrl, const QString &mapServiceKey);

    // The base map's tile sources, tried in order: QIRO_MAP_TILE_URL when set;
    // else a cloud on this machine serves its own tiles; else the map service's
    // style ("{style}": dark or light with the theme), then OpenStreetMap's
    // standard tiles for any tile the map service does not deliver. The key
    // travels in the tile client's headers, never in an address.
    static QStringList tileTemplatesFor(const QString &apiBaseUrl, const Settings &settings);

    // The body readers; a body of the wrong shape throws (the phase fails).
    static QList<LocationSearchResult> parseGavrelSearchResults(const common::json::Json &body);
    static QList<LocationSearchResult> parseOsmSearchResults(const common::json::Json &body);
    static ReverseGeocodeResult parseGavrelResponse(const common::json::Json &body);
    static ReverseGeocodeResult parseOsmResponse(const common::json::Json &body);
    // Shortest text that reads back as the same double, with a decimal point (51.0).
    static QString coordinateText(double value);

private:
    struct Answer {
        int status = 0;
        std::optional<common::json::Json> body;
    };
    QCoro::Task<Answer> get(QUrl url, bool mapService);

    Settings settings_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

// Iran's provinces and cities from the app's JSON data: an array of
// {"id", "name", "cities": [{"id", "name", ...}]}. Anything of the wrong
// shape gives an empty list, as does a missing file.
QList<IranProvince> readIranProvinces(const QByteArray &json);
// The bundled file ("assets/data/iran_provinces_cities.json"), read once.
IranLocationsProvider *makeBundledIranLocationsProvider(QObject *parent = nullptr);

} // namespace qiro::app
