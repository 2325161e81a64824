#pragma once

#include <QString>

#include <optional>

namespace qiro::app {

// Where the app keeps its files. Each folder may be unavailable (empty
// optional); callers fall back as their rules say.
class AppPaths {
public:
    virtual ~AppPaths() = default;

    // The app-support folder: the app's own data (database, preferences).
    virtual std::optional<QString> appSupportDirectory() const = 0;
    // The user's documents folder.
    virtual std::optional<QString> documentsDirectory() const = 0;
    // A per-user folder apart from the app-support folder, for material that
    // must not sit beside the data it protects (the secure-storage key).
    virtual std::optional<QString> keyDirectory() const = 0;
};

// XDG folders of the current user: $XDG_DATA_HOME/qiro/vendor,
// the documents folder, $XDG_CONFIG_HOME/qiro/keys.
class SystemAppPaths final : public AppPaths {
public:
    std::optional<QString> appSupportDirectory() const override;
    std::optional<QString> documentsDirectory() const override;
    std::optional<QString> keyDirectory() const override;
};

// Fixed folders (tests): an empty text counts as unavailable.
class FixedAppPaths final : public AppPaths {
public:
    FixedAppPaths(QString appSupport, QString documents, QString keys)
        : appSupport_(std::move(appSupport)), documents_(std::move(documents)), keys_(std::move(keys)) {}
    // All three below one root folder.
    explicit FixedAppPaths(const QString &root);

    std::optional<QString> appSupportDirectory() const override;
    std::optional<QString> documentsDirectory() const override;
    std::optional<QString> keyDirectory() const override;

private:
    QString appSupport_;
    QString documents_;
    QString keys_;
};

} // namespace qiro::app
