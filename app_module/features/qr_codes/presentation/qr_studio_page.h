#pragma once

// The page "/qr-codes/:id/design" that opens the studio for one code ("preview": the built-in sample).

#include "features/qr_codes/data/qr_models.h"
#include "features/qr_codes/presentation/qr_studio.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qiro::app {
class AppServices;
namespace tables {
struct TablesOutput;
}
} // namespace qiro::app

namespace qiro::app::qr {

class QrCodesRepository;
struct QrStudioPageDeps {
    QrCodesRepository &codes;
    AppServices &app;
    tables::TablesOutput &output;
};

class QrStudioPage : public QWidget {
    Q_OBJECT
public:
    // `id` "preview": the sample code, nothing fetched.
    QrStudioPage(QrStudioPageDeps deps, QString id, QWidget *parent = nullptr);

    QCoro::Task<void> reload();
    const std::optional<QrCode> &code() const { return code_; }
    QrStudio *studio() const { return studio_; }
    // What the preview shows at four times its size ("<name>.png").
    void exportImage();
    // The preview alone on an A4 page, through the print dialog ("QR_<name>.pdf").
    void printCard();
    void openBatchExport();

signals:
    void loaded();
    void finished(const QString &text);

private:
    void rebuild();
    void showOutput(const QString &text, bool failed);

    QrStudioPageDeps d_;
    QString id_;
    std::optional<QrCode> code_;
    QString error_;
    bool loading_ = true;
    QVBoxLayout *body_ = nullptr;
    QrStudio *studio_ = nullptr;
};

} // namespace qiro::app::qr
