#pragma once

#include "core/state/state_base.h"
#include "features/settings/data/settings_data.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace qiro::app::settings {

// The account's sessions, kept for the app's life. A revocation takes the
// session off the list before the cloud answers and puts the list back as
// it was when the cloud refuses.
class VendorSessions : public StateBase {
    Q_OBJECT
public:
    explicit VendorSessions(VendorSessionApi &api, QObject *parent = nullptr);

    bool isLoading() const { return loading_; }
    bool hasLoaded() const { return loaded_; }
    const std::exception_ptr &error() const { return error_; }
    const QList<VendorSession> &sessions() const { return sessions_; }
    int version() const { return version_; }

    // Loads once (the first page visit); later visits show the kept list.
    void ensureLoaded();
    // Never throws: a failure becomes error().
    QCoro::Task<void> refresh();
    QCoro::Task<void> revokeSession(QString id);
    QCoro::Task<void> revokeOtherSessions();

private:
    void replace(QList<VendorSession> next);

    VendorSessionApi &api_;
    QList<VendorSession> sessions_;
    std::exception_ptr error_;
    bool loading_ = false;
    bool loaded_ = false;
    int version_ = 0;
    int generation_ = 0;
};

} // namespace qiro::app::settings
