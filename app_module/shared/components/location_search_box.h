#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

#include "shared/components/location_services.h"
#include "shared/components/tile_map_view.h"

class QVBoxLayout;
class QTimer;

namespace qiro::app {

class AppIconButton;
class AppTextField;

// A place search over a map: a field, and the hits of the latest search in a
// list under it (at most 260 px high). A picked hit is handed to `onPick`.
class LocationSearchBox : public QWidget {
    Q_OBJECT
public:
    using Centre = std::function<GeoPoint()>;
    LocationSearchBox(GavrelGeocodingService &geocoder, Centre centre, QWidget *parent = nullptr);
    ~LocationSearchBox() override;

    // Searches now; only the answer to the latest search is shown.
    QCoro::Task<void> search(QString query);
    void pick(int index);
    // The clear button: no pending search, no text, no hits.
    void clearSearch();
    // Takes the focus from the field and empties the hits; the text stays.
    void dismiss();

    AppTextField *field() const { return field_; }
    const QList<LocationSearchResult> &results() const { return results_; }
    bool isSearching() const { return searching_ > 0; }

signals:
    void picked(const LocationSearchResult &result);
    void resultsChanged();

private:
    void showResults();
    void showSearching();

    GavrelGeocodingService &geocoder_;
    Centre centre_;
    AppTextField *field_;
    QWidget *list_;
    QVBoxLayout *rows_;
    QTimer *debounce_;
    AppIconButton *clear_ = nullptr;
    QList<LocationSearchResult> results_;
    int generation_ = 0;
    int searching_ = 0;
    bool spinnerShown_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
