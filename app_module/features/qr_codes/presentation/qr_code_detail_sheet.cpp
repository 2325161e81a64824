/*
 * Opens a bottom sheet for one code, first drawn from the copy the caller already has and drawn
 * again when a fresher one arrives. The builder makes the body, the edit button and the sheet,
 * then starts the background read. The function itself waits for the sheet to close and turns its
 * result into "edit" or nothing, so the caller is the one that opens the form.
 */
#include "features/qr_codes/presentation/qr_code_detail_sheet.h"
#include "features/qr_codes/presentation/qr_code_detail_page.h"
#include "features/qr_codes/presentation/qr_code_parts.h"
#include "features/qr_codes/presentation/qr_code_preview_card.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_spacing.h"
#include "core/undo/delete_with_undo.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/tables/data/tables_repository.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/search_select.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QVBoxLayout>

namespace qiro::app::qr {

using namespace code_parts;

// The code is taken by value and lives through the wait, but deps holds references: the
// repositories and services behind it must outlast the sheet.
QCoro::Task<std::optional<QString>> showQrCodeDetailSheet(QWidget *context, QrDetailDeps deps, QrCode code) {
    const QPointer<QWidget> host(context);
    const std::function<QWidget *()> builder = [deps, code]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("qr_detail_sheet_body"));
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(AppSpacing::lg);
        auto *edit = new AppButton(QStringLiteral("ویرایش QR"), AppButtonType::primary, AppIcon::edit);
        edit->setObjectName(QStringLiteral("qr_detail_sheet_edit"));
        edit->setCursor(Qt::PointingHandCursor);
        edit->setFullWidth(true);
        QiroBottomSheet::Params p;
        p.title = common::toPersianDigits(code.name);
        p.subtitle = qrOwnerLine(code);
        p.body = body;
        p.footer = edit;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("qr_detail_sheet"));
        const QPointer<QiroBottomSheet> held(sheet);
        // The card and the details of one copy of the code.
        const auto fill = [deps, held, body](const QrCode &shown) {
            // The old card and rows go first, so the second call replaces them instead of adding a
            // second set below.
            clearLayout(body->layout());
            auto *column = static_cast<QVBoxLayout *>(body->layout());
            auto *preview = new QrCodePreviewCard(shown, deps.app, deps.output, body);
            // Leaving for the studio closes the sheet with an empty result, which the caller
            // receives as nullopt and not as a wish to edit.
            preview->beforeStudio = [held] {
                if (held) held->closeWith(std::nullopt);
            };
            column->addWidget(preview);
            column->addWidget(qrTechnicalRows(shown, false, body));
        };
        fill(code);
        QObject::connect(edit, &QAbstractButton::clicked, sheet, [held] {
            if (held) held->closeWith(QVariant(QStringLiteral("edit")));
        });
        // The cloud's fresh copy replaces the list's once it comes; a failed read keeps the list's.
        const std::function<QCoro::Task<void>()> fresh = [deps, held, fill,
                                                          id = code.id]() mutable -> QCoro::Task<void> {
            QrCodesRepository *codes = &deps.codes;
            std::optional<QrCode> loaded;
            try {
                loaded = co_await codes->cachedDetail(id);
            } catch (const common::WaitAbandoned &) {
                // An abandoned wait must keep unwinding, so it is passed on; other failures end
                // the task quietly in the next handler.
                throw;
            } catch (...) {
                co_return;
            }
            // fill works on the raw body pointer, so the sheet has to be known alive before
            // anything is redrawn.
            if (!held || !loaded) co_return;
            held->setTitle(common::toPersianDigits(loaded->name));
            held->setSubtitle(qrOwnerLine(*loaded));
            fill(*loaded);
        };
        common::spawn(fresh, QStringLiteral("qr detail sheet"));
        return sheet;
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    // Three cases give nothing: the host widget went away, the sheet was dismissed without a
    // result, or the result is another text. With the host gone even a pressed edit button is
    // dropped, as there is no widget left to open the form over.
    if (!host || !result || result->toString() != QLatin1String("edit")) co_return std::nullopt;
    co_return QStringLiteral("edit");
}

} // namespace qiro::app::qr
