#pragma once

// The sheet "چاپ و خروجی گروهی کدهای QR": every code of the branch in scope,
// narrowed by branch, printed as A4 sheets of cards or saved as a ZIP of
// images in the design it was given.

#include "features/qr_codes/data/qr_models.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace qiro::app {
class AppButton;
class AppServices;
namespace tables {
struct TablesOutput;
}
} // namespace qiro::app

namespace qiro::app::qr {

class QrCodesRepository;

struct QrBatchExportDeps {
    QrCodesRepository &codes;
    AppServices &app;
    tables::TablesOutput &output;
};

// Codes of the branch, venue-wide codes and codes with no branch; all of
// them without a branch.
std::vector<QrCode> qrBatchFiltered(const std::vector<QrCode> &codes, const std::optional<QString> &branchId);

class QrBatchExportDialog : public QiroBottomSheet {
    Q_OBJECT
public:
    QrBatchExportDialog(QrBatchExportDeps deps, QrConfig design, QWidget *parent = nullptr);
    ~QrBatchExportDialog() override;

    QCoro::Task<void> load();
    QCoro::Task<void> exportPdf();
    QCoro::Task<void> exportZip();

    bool isLoading() const { return loading_; }
    bool isExporting() const { return exporting_; }
    std::vector<QrCode> filtered() const { return qrBatchFiltered(codes_, branch_); }
    void setKind(const QString &kind);
    void setLayoutName(const QString &layout);
    void setCutLines(bool on);
    void setImageFormat(const QString &format);
    void setPixelRatio(double ratio);
    void setQrOnly(bool on);
    void setBranch(const std::optional<QString> &branchId);
    std::pair<int, int> progress() const { return {current_, total_}; }

signals:
    void loadedCodes();
    void exported(const QString &message, bool failed);

private:
    void rebuild();
    void refreshPrimary();
    void close();

    QrBatchExportDeps d_;
    QrConfig design_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QString kind_ = QStringLiteral("pdf");
    QString layout_ = QStringLiteral("2x2");
    bool cutLines_ = true;
    QString format_ = QStringLiteral("png");
    double ratio_ = 2.0;
    bool qrOnly_ = false;
    bool loading_ = true;
    bool exporting_ = false;
    int current_ = 0;
    int total_ = 0;
    std::vector<QrCode> codes_;
    std::optional<QString> branch_;
    QVBoxLayout *body_ = nullptr;
    AppButton *primary_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QLabel *barText_ = nullptr;
};

// Opens the sheet over `context`; completes when it closes.
// `onExported` hears how the print or the archive ended, for a page that shows it.
QCoro::Task<void> showQrBatchExportDialog(QWidget *context, QrBatchExportDeps deps, QrConfig design,
                                          std::function<void(const QString &, bool)> onExported = {});

} // namespace qiro::app::qr
