/*
 * Lets the user add and delete the discount codes of one promotion from a sheet that draws what
 * codes_ holds. A change goes into codes_ first; rebuildList() then makes the rows afresh, sizes
 * the scroll area through fitList() and emits contentChanged. Adding waits for the repository
 * before it touches codes_, while deleting asks first and then hands the request to the undo
 * manager, with a HoldOutView that can put the row back. The waits can outlast the sheet, so the
 * code after them checks a QPointer before it uses members.
 */
#include "features/promotions/presentation/promotion_form_fields.h"
#include "features/promotions/presentation/promotion_sheets.h"

#include "common/async/abandoned.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/delete_with_undo.h"
#include "features/feature_kit/app_services.h"
#include "features/promotions/data/promotions_repository.h"
#include "features/promotions/state/promotions_lists.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/pickers/app_time_picker_dialog.h"
#include "shared/components/pickers/persian_date_time_picker.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::promotions {

// codes_ is filled from promotion_, so promotion_ has to be declared before it in the class:
// members are initialized in declaration order, whatever order this list has.
PromotionCodesSheet::PromotionCodesSheet(PromotionSheetDeps deps, Promotion promotion, QWidget *parent)
    : PromotionSheet(parent), d_(std::move(deps)), promotion_(std::move(promotion)), codes_(promotion_.codes) {
    setObjectName(QStringLiteral("promotion_codes"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, AppSpacing::xxl);
    v->setSpacing(AppSpacing::m);
    addHeader(v, QStringLiteral("promotion_codes"), QStringLiteral("مدیریت کدهای تخفیف"), promotion_.name,
              AppIcon::ticket);
    auto *box = new compact::Panel(this);
    auto *bv = new QVBoxLayout(box);
    bv->setContentsMargins(AppSpacing::all(AppSpacing::md));
    bv->addWidget(compact::heading(QStringLiteral("افزودن کد جدید"), box, 13));
    auto *row = new QHBoxLayout;
    code_ = promoInput(QStringLiteral("promotion_codes_code"), QStringLiteral("OFF20"), box);
    total_ = promoNumberInput(QStringLiteral("promotion_codes_total"), QStringLiteral("نامحدود"), {}, box);
    perCustomer_ = promoNumberInput(QStringLiteral("promotion_codes_per_customer"), QStringLiteral("نامحدود"), {}, box);
    // Made before its field, because promoField() takes the note as an argument and places it
    // under the input; it stays hidden until createCode() meets an empty code.
    codeError_ =
        compact::note(QStringLiteral("کد الزامی است"), QStringLiteral("promotion_codes_code_error"), box, true);
    codeError_->hide();
    row->addWidget(promoField(QStringLiteral("کد تخفیف (مثال: OFF20)"), code_, box, codeError_), 2);
    row->addWidget(promoField(QStringLiteral("سقف کل"), total_, box), 1);
    row->addWidget(promoField(QStringLiteral("سقف کاربر"), perCustomer_, box), 1);
    bv->addLayout(row);
    add_ =
        compact::button(QStringLiteral("ثبت کد"), QStringLiteral("promotion_codes_add"), box, AppButtonType::primary);
    add_->setLeadingIcon(AppIcon::add);
    connect(add_, &QAbstractButton::clicked, this,
            [this] { common::spawn(createCode(), QStringLiteral("promotion code create")); });
    bv->addWidget(add_);
    v->addWidget(box);
    count_ = compact::heading({}, this, 13);
    count_->setObjectName(QStringLiteral("promotion_codes_count"));
    v->addWidget(count_);
    // At most 250 high; longer lists scroll inside.
    listScroll_ = new QScrollArea(this);
    listScroll_->setObjectName(QStringLiteral("promotion_codes_scroll"));
    listScroll_->setWidgetResizable(true);
    listScroll_->setFrameShape(QFrame::NoFrame);
    listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScroll_->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(listScroll_);
    list_->setObjectName(QStringLiteral("promotion_codes_list"));
    list_->setAutoFillBackground(false);
    auto *lv = new QVBoxLayout(list_);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(AppSpacing::xs);
    listScroll_->setWidget(list_);
    v->addWidget(listScroll_);
    // Comes last, since it writes to count_, fills list_ through its layout and measures
    // listScroll_, so the three must exist by now.
    rebuildList();
}

void PromotionCodesSheet::rebuildList() {
    // The count is in Persian digits, so 12 codes read as ۱۲, and it leaves out a code that is
    // held out for a delete.
    count_->setText(QStringLiteral("کدهای فعال (") + common::toPersianDigits(QString::number(codes_.size())) + u')');
    clearLayout(list_->layout());
    auto *lv = static_cast<QVBoxLayout *>(list_->layout());
    if (codes_.isEmpty()) {
        QLabel *none = compact::note(QStringLiteral("هیچ کدی برای این پروموشن ثبت نشده است."),
                                     QStringLiteral("promotion_codes_empty"), list_);
        none->setAlignment(Qt::AlignCenter);
        lv->addWidget(none);
    }
    for (const PromotionCode &c : codes_) {
        auto *row = new compact::Panel(list_, 10);
        row->setObjectName(QStringLiteral("promotion_code_") + c.id);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(AppSpacing::m, AppSpacing::s, AppSpacing::s, AppSpacing::s);
        auto *badge = new compact::Label(
            [](const ThemeData &t) { return qMakePair(t.hues.indigo, withOpacity(t.hues.indigo, 0.12)); }, c.code, row);
        badge->setObjectName(QStringLiteral("promotion_code_text_") + c.id);
        QFont f = badge->font();
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        badge->setFont(f);
        badge->setMargin(6);
        h->addWidget(badge);
        auto *texts = new QVBoxLayout;
        // A code's use count and limits are written in ASCII digits, like the code itself.
        const QString limit = c.maxUsesTotal ? QString::number(*c.maxUsesTotal) : QStringLiteral("نامحدود");
        // A limit that is not set reads as the word for unlimited: 3 uses with a limit of 20 give
        // 3 از 20, and without one 3 از نامحدود.
        QLabel *used = compact::heading(QStringLiteral("استفاده شده: ") + QString::number(c.usesCount) +
                                            QStringLiteral(" از ") + limit,
                                        row, 12, false);
        used->setObjectName(QStringLiteral("promotion_code_used_") + c.id);
        texts->addWidget(used);
        texts->addWidget(compact::note(QStringLiteral("سقف هر مشتری: ") + (c.maxUsesPerCustomer
                                                                               ? QString::number(*c.maxUsesPerCustomer)
                                                                               : QStringLiteral("نامحدود")),
                                       QStringLiteral("promotion_code_per_customer_") + c.id, row));
        h->addLayout(texts, 1);
        auto *del = promoIconButton(AppIcon::deleteOutline, QStringLiteral("promotion_code_delete_") + c.id, row,
                                    AppButtonType::dangerText);
        // The handler keeps its own copy, since c refers to an element of codes_, while the click
        // comes after this loop has ended and may lead to that element being removed.
        const PromotionCode code = c;
        connect(del, &QAbstractButton::clicked, this, [this, code] { deleteCode(code); });
        h->addWidget(del);
        lv->addWidget(row);
    }
    fitList();
    emit contentChanged();
}

void PromotionCodesSheet::fitList() {
    // Summed from the rows themselves: rows just made are not shown yet, and a
    // layout leaves hidden widgets out.
    auto *lv = static_cast<QVBoxLayout *>(list_->layout());
    const int width = std::max(1, listScroll_->viewport()->width());
    int wanted = 0, rows = 0;
    for (int i = 0; i < lv->count(); ++i) {
        QWidget *w = lv->itemAt(i)->widget();
        if (!w) continue;
        // Rows whose height depends on their width are asked for it at the viewport's width, the
        // others for their size hint. Six rows of 50 with a spacing of 4 want 6 * 50 + 5 * 4 = 320
        // and are cut to 250, while two want 104 and get just that.
        wanted += w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        ++rows;
    }
    if (rows > 1) wanted += lv->spacing() * (rows - 1);
    const int height = std::min(kListMaxHeight, wanted);
    // Setting the height can bring on another resizeEvent(), which calls this again; skipping an
    // unchanged height lets that settle.
    if (listScroll_->minimumHeight() != height || listScroll_->maximumHeight() != height)
        listScroll_->setFixedHeight(height);
}

void PromotionCodesSheet::resizeEvent(QResizeEvent *event) {
    PromotionSheet::resizeEvent(event);
    fitList();
}

QCoro::Task<void> PromotionCodesSheet::createCode() {
    // No wait lies between this check and setting saving_ below, so two quick clicks cannot both
    // send a request.
    if (saving_) co_return;
    if (code_->text().trimmed().isEmpty()) {
        codeError_->show();
        emit contentChanged();
        co_return;
    }
    codeError_->hide();
    QPointer<PromotionCodesSheet> self(this);
    const Json body = promotionCodeBody(code_->text(), total_->text(), perCustomer_->text());
    saving_ = true;
    add_->setLoading(true);
    // From the request to the check of self the coroutine uses locals only, because the sheet may
    // be deleted while the request is under way.
    const QString id = promotion_.id;
    PromotionsLists *lists = &d_.lists;
    PromotionsRepository *repo = &lists->repository();
    std::optional<PromotionCode> made;
    std::exception_ptr failure;
    try {
        made = co_await repo->createPromotionCode(id, body);
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is passed on and not treated as a failed request, so it brings up no
        // toast.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The promotions list reloads even when the sheet has been closed, since the code was created
    // all the same.
    if (made) common::spawn(lists->refreshList(), QStringLiteral("promotions refresh"));
    if (!self) co_return;
    saving_ = false;
    add_->setLoading(false);
    if (failure) {
        d_.app.toastService().showError(this, QStringLiteral("خطا در ایجاد کد"),
                                        userMessage(failure, UserMessageDetail::firstField));
        co_return;
    }
    // The new code goes straight into codes_; the refresh above reloads the promotions list, and
    // nothing here copies its result back into the sheet.
    codes_.append(*made);
    code_->clear();
    total_->clear();
    perCustomer_->clear();
    rebuildList();
}

void PromotionCodesSheet::deleteCode(const PromotionCode &code) {
    // One question at a time: asking_ is set until the answer arrives, so further delete clicks
    // are ignored.
    if (asking_) return;
    asking_ = true;
    QPointer<PromotionCodesSheet> self(this);
    const auto ask = [self, code]() -> QCoro::Task<void> {
        QWidget *context = self;
        const bool yes = co_await QiroConfirmBottomSheet::show(
            context, QStringLiteral("حذف کد"),
            QStringLiteral("آیا از حذف کد «") + code.code + QStringLiteral("» مطمئن هستید؟"),
            QStringLiteral("حذف کد تخفیف"), QStringLiteral("انصراف"), true);
        if (!self) co_return;
        self->asking_ = false;
        if (yes) self->removeCode(code);
    };
    common::spawn(ask, QStringLiteral("promotion code delete"));
}

void PromotionCodesSheet::removeCode(const PromotionCode &code) {
    if (!codesHeldOut_) {
        // Back where it stood; a code added meanwhile stays.
        HoldOutView::Hooks hooks;
        hooks.hide = [this](const QString &id) {
            const auto found =
                std::find_if(codes_.cbegin(), codes_.cend(), [&](const PromotionCode &c) { return c.id == id; });
            if (found == codes_.cend()) return;
            // Row and index are saved before removeIf(), which invalidates found and loses the
            // position.
            heldOut_.insert(id, {*found, found - codes_.cbegin()});
            codes_.removeIf([&](const PromotionCode &c) { return c.id == id; });
            rebuildList();
        };
        hooks.unhide = [this](const QString &id, bool restore) {
            const auto kept = heldOut_.take(id);
            // take() gives a default value for an id that was not held, which the empty id
            // reveals. Without restore the entry is simply forgotten and codes_ stays as it is.
            if (!restore || kept.first.id.isEmpty()) return;
            for (const PromotionCode &c : std::as_const(codes_))
                if (c.id == id) return;
            // The list may have become shorter in the meantime, so the index is capped. With A, B,
            // C, hiding C and then A leaves B; restoring C asks for 2, gets 1 and gives B, C.
            codes_.insert(std::min(kept.second, codes_.size()), kept.first);
            rebuildList();
        };
        QPointer<PromotionsLists> lists(&d_.lists);
        hooks.refresh = [lists]() -> QCoro::Task<void> {
            if (lists) co_await lists->refreshList();
        };
        codesHeldOut_ = new HoldOutView(std::move(hooks), this);
    }
    QPointer<PromotionsLists> lists(&d_.lists);
    const QString promotionId = promotion_.id;
    const QString codeId = code.id;
    DeleteWithUndo request;
    request.entityId = code.id;
    request.entityName = QStringLiteral("کد «") + code.code + QStringLiteral("»");
    request.entityType = QStringLiteral("promotion_code");
    // Holds ids and a guarded pointer to the lists but nothing of the sheet, so it can run after
    // the sheet has closed.
    request.commit = [lists, promotionId, codeId]() -> QCoro::Task<void> {
        if (!lists) co_return;
        PromotionsRepository *repo = &lists->repository();
        co_await repo->deletePromotionCode(promotionId, codeId);
    };
    // The parent is passed in place of the sheet where there is one, as the sheet may close while
    // the undo is still on offer.
    scheduleDeleteWithUndo(&d_.app.undoDeleteManager(), parentWidget() ? parentWidget() : this, *codesHeldOut_,
                           std::move(request));
}

} // namespace qiro::app::promotions
