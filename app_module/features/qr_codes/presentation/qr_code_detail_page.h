#pragma once

// One QR code's page ("/qr-codes/:id": the card, its rows, edit and delete with undo).

#include "features/qr_codes/data/qr_models.h"
#include "features/qr_codes/presentation/qr_code_preview_card.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qiro::app {
class AppServices;
namespace tables {
class TableGroupsRepository;
class TablesRepository;
struct TablesOutput;
} // namespace tables
} // namespace qiro::app

namespace qiro::app::qr {

class QrCodesRepository;
struct QrDetailDeps {
    QrCodesRepository &codes;
    tables::TablesRepository &tables;
    tables::TableGroupsRepository &groups;
    AppServices &app;
    tables::TablesOutput &output;
};
class QrCodeDetailPage : public QWidget {
    Q_OBJECT
public:
    QrCodeDetailPage(QrDetailDeps deps, QString id, QWidget *parent = nullptr);

    QCoro::Task<void> reload();
    // A pull on the loaded or failed page: the code read from the cloud again.
    QCoro::Task<void> refresh();
    const std::optional<QrCode> &code() const { return code_; }
    void edit();
    // Asks, then deletes with undo and goes back to the list.
    void requestDelete();
    // The code's card as a PNG at four times its size ("<name>.png").
    void exportImage();
    // The card alone on an A4 page, through the print dialog ("QR_<name>.pdf").
    void printCard();
    // The design studio for this code ("/qr-codes/:id/design").
    void openStudio();
    // A file name from a code's name: letters and digits, other runs as "_".
    static QString safeFileName(const QString &name);

signals:
    void loaded();

private:
    void rebuild();
    void deleteWithUndo();

    QrDetailDeps d_;
    QString id_;
    std::optional<QrCode> code_;
    QString error_;
    bool loading_ = true;
    QVBoxLayout *body_ = nullptr;
    QPointer<QrCodePreviewCard> preview_;
    bool confirmingDelete_ = false;
};

} // namespace qiro::app::qr
