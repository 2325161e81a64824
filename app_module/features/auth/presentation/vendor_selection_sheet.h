#pragma once

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace qiro::app {

// A vendor the cloud offered in "available_vendors".
struct VendorEntry {
    QString name; // "company_name", else "name", else "مجموعه بدون نام"
    std::optional<QString> id;
    bool isOwner = false;
    static VendorEntry fromJson(const common::json::Json &json);
};

// Asks which vendor to sign in to, or to start a new one ("CREATE_NEW").
class VendorSelectionBottomSheet {
public:
    static inline const QString kCreateNew = QStringLiteral("CREATE_NEW");
    // The chosen id, "CREATE_NEW", or nothing when dismissed.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, std::vector<common::json::Json> vendors);
    // The sheet's content (tests and screenshots).
    static QWidget *build(const std::vector<common::json::Json> &vendors);
};

} // namespace qiro::app
