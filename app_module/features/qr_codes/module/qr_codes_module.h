#pragma once

// QR codes: the repository and the pages "/qr-codes", "/qr-codes/new",
// "/qr-codes/:id" and "/qr-codes/:id/design". The scopes a code points to
// are the tables feature's, reached through its module.

#include <memory>

namespace qiro::app {
class AppRouteTable;
class AppServices;
namespace tables {
class TablesModule;
}
} // namespace qiro::app

namespace qiro::app::qr {

class QrCodesRepository;

class QrCodesModule {
public:
    static std::unique_ptr<QrCodesModule> install(AppServices &app, tables::TablesModule &tables);
    ~QrCodesModule();
    QrCodesModule(const QrCodesModule &) = delete;
    QrCodesModule &operator=(const QrCodesModule &) = delete;

    void installRoutes(AppRouteTable &routes);
    QrCodesRepository &codes() const { return *codes_; }

private:
    QrCodesModule(AppServices &app, tables::TablesModule &tables);

    AppServices &app_;
    tables::TablesModule &tables_;
    std::unique_ptr<QrCodesRepository> codes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // for the account reset's hook
};

} // namespace qiro::app::qr
