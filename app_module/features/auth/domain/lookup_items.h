#pragma once

#include "features/auth/domain/auth_session.h"

#include <QString>

#include <optional>
#include <vector>

namespace qiro::app {

// An item that is not an object reads as an empty one; "is_active" must be a
// boolean or absent (null and absent read as true), else the item fails with
// LookupFormatError.
struct LookupFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct BranchLookupItem {
    QString id;
    QString name = QStringLiteral("شعبه");
    std::optional<QString> venueId;
    std::optional<QString> venueName;
    bool isActive = true;
    std::optional<double> latitude;
    std::optional<double> longitude;

    static BranchLookupItem fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const BranchLookupItem &, const BranchLookupItem &) = default;
};

struct TableLookupItem {
    QString id;
    QString name = QStringLiteral("میز");
    std::optional<QString> branchName;
    std::optional<qint64> capacity;
    bool isActive = true;
    static TableLookupItem fromJson(const Json &json);
};

struct BranchMenuLookupItem {
    QString id;
    QString name = QStringLiteral("منو");
    bool isActive = true;
    static BranchMenuLookupItem fromJson(const Json &json);
};

struct DeliveryZoneLookupItem {
    QString id;
    QString name = QStringLiteral("منطقه ارسال");
    double deliveryFee = 0;
    bool isActive = true;
    static DeliveryZoneLookupItem fromJson(const Json &json);
};

struct ReceiptTemplateLookupItem {
    QString id;
    QString name = QStringLiteral("قالب چاپ");
    QString kind = QStringLiteral("receipt");
    std::optional<QString> vendorId;
    static ReceiptTemplateLookupItem fromJson(const Json &json);
};

// Every element of a list read by T::fromJson; a value that is not a list is
// an empty list.
template <class T>
std::vector<T> readLookupList(const Json &list) {
    std::vector<T> out;
    if (!list.is_array()) return out;
    for (const auto &e : list)
        out.push_back(T::fromJson(e));
    return out;
}

} // namespace qiro::app
