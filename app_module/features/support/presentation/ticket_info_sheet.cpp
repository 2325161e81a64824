/*
 * Builds the whole ticket details sheet in one constructor from a SupportTicket copy: header and
 * dismiss button, ticket number with a copy button, one labelled row per fact, then either a note
 * for a closed ticket or a button that closes an open one. The widgets show the values they were
 * built with, and nothing here listens for later changes to the ticket. The dismiss button goes
 * straight to the sheet host, while the ticket-closing button hands closeFlow a continuation, and
 * the sheet closes when closeFlow runs it.
 */
#include "features/support/presentation/support_sheet_common.h"
#include "features/support/presentation/support_sheets.h"

#include "core/theme/app_spacing.h"
#include "features/support/presentation/support_ui.h"
#include "shared/components/app_images.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::support {

TicketInfoSheet::TicketInfoSheet(SupportSheetDeps deps, SupportTicket t,
                                 std::function<void(std::function<void()>)> closeFlow, QWidget *parent)
    : compact::LayerSheet(parent) {
    // Has to come before addHeader, which is given objectName() and would otherwise receive an
    // empty name.
    setObjectName(QStringLiteral("support_info_sheet"));
    QHBoxLayout *actions = nullptr;
    QVBoxLayout *texts = nullptr;
    // The frame hands back its two header layouts through the pointers passed here, so this call
    // must precede addHeader and actions->addWidget.
    QVBoxLayout *v = supSheetFrame(this, &texts, &actions);
    addHeader(texts, objectName(), QStringLiteral("اطلاعات تیکت"));
    auto *closeSheet = new AppIconButton(AppIcon::close, 20, 36, {}, this);
    closeSheet->setObjectName(QStringLiteral("support_info_dismiss"));
    closeSheet->setTooltip(QStringLiteral("بستن"));
    actions->addWidget(closeSheet);
    // Both closing handlers keep this plain address until a click, so the host must outlive the
    // sheet.
    SupportSheetHost *host = &deps.host;
    connect(closeSheet, &QAbstractButton::clicked, this, [host, this] { host->closeSheet(this); });
    auto *number = new SupPanel(this, 12);
    auto *nl = new QHBoxLayout(number);
    auto *nv = new QVBoxLayout;
    nv->addWidget(new SupLabel(QStringLiteral("شماره تیکت"), number, SupLabel::Tone::muted, 11));
    auto *numberText = new SupLabel(t.ticketNumber, number, SupLabel::Tone::normal, 13, true);
    numberText->setObjectName(QStringLiteral("support_info_number"));
    QFont mono = numberText->font();
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    numberText->setFont(mono);
    // The sheet's text is Persian, which runs right to left; the ticket number is pinned left to
    // right so its parts keep their order.
    numberText->setLayoutDirection(Qt::LeftToRight);
    numberText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nv->addWidget(numberText);
    // The stretch of 1 gives the number column the spare width and leaves the copy button at the
    // far edge.
    nl->addLayout(nv, 1);
    auto *copy = new AppIconButton(
        AppIcon::copy, 18, 32, [](const ThemeData &) { return kSupportAccent; }, number);
    copy->setObjectName(QStringLiteral("support_info_copy"));
    copy->setTooltip(QStringLiteral("کپی شماره تیکت"));
    // The click comes long after the constructor's parameter t is gone, so the handler carries its
    // own copy of the number.
    const QString ticketNumber = t.ticketNumber;
    connect(copy, &QAbstractButton::clicked, this, [ticketNumber, this] {
        QApplication::clipboard()->setText(ticketNumber);
        QiroToast::showSuccess(this, ticketNumber, QStringLiteral("شماره تیکت کپی شد"));
    });
    nl->addWidget(copy);
    v->addWidget(number);
    const AppIconView::ColorRole grey = [](const ThemeData &th) { return th.colors.onSurfaceVariant; };
    // Read and cleared by the row lambda so that a divider goes before each row except the first.
    // Six rows are fixed and two optional, which gives 5 dividers at least and 7 at most.
    bool firstRow = true;
    // Appends one line to v: icon and muted label, a stretch, then the value at the opposite edge.
    // When custom is given it takes the value's place, and value and name are ignored, so such
    // callers pass {} for both. firstRow is captured by reference to a constructor local, so this
    // lambda must not be stored or called after the constructor returns.
    const auto row = [this, v, grey, &firstRow](AppIcon icon, const QString &label, const QString &value,
                                                const QString &name, QWidget *custom = nullptr) {
        if (!firstRow) {
            auto *line =
                new SupPanel(this, 0, [](const ThemeData &th) { return qMakePair(th.dividerColor, QColor()); });
            line->setObjectName(QStringLiteral("support_info_divider"));
            line->setFixedHeight(1);
            v->addWidget(line);
        }
        firstRow = false;
        auto *r = new QHBoxLayout;
        r->setSpacing(AppSpacing::s);
        r->addWidget(new AppIconView(icon, 16, grey, this));
        r->addWidget(new SupLabel(label, this, SupLabel::Tone::muted, 12));
        r->addStretch(1);
        if (custom) {
            r->addWidget(custom);
        } else {
            auto *val = new SupLabel(value, this, SupLabel::Tone::normal, 11, true);
            val->setObjectName(name);
            r->addWidget(val);
        }
        v->addLayout(r);
    };
    row(AppIcon::edit, QStringLiteral("موضوع"), t.subject, QStringLiteral("support_info_subject"));
    // The pill gets a colour already resolved from the theme at this moment, whereas the row icons
    // get a function that takes the theme.
    row(AppIcon::infoOutline, QStringLiteral("وضعیت"), {}, {},
        new SupPill(statusLabel(t.status), statusColour(t.status, AppTheme::of(this)), this));
    row(supportCategoryIcon(t.category), QStringLiteral("دسته‌بندی"), categoryLabel(t.category),
        QStringLiteral("support_info_category"));
    // A missing branch and an empty branch name are treated alike: both show the "all branches"
    // text.
    row(AppIcon::storefront, QStringLiteral("شعبه"),
        t.branchName && !t.branchName->isEmpty() ? *t.branchName : QStringLiteral("همه شعب"),
        QStringLiteral("support_info_branch"));
    row(AppIcon::warningRounded, QStringLiteral("اولویت"), priorityLabel(t.priority),
        QStringLiteral("support_info_priority"));
    row(AppIcon::calendar, QStringLiteral("زمان ایجاد"), AppDateFormatter::formatDateTime(QVariant(t.createdAt)),
        QStringLiteral("support_info_created"));
    // Without a last message the row is left out entirely, divider included, because the row
    // lambda adds both.
    if (t.lastMessageAt)
        row(AppIcon::clock, QStringLiteral("آخرین پیام"), AppDateFormatter::formatDateTime(QVariant(*t.lastMessageAt)),
            QStringLiteral("support_info_last"));
    if (t.assignedAdmin) {
        auto *agent = new QWidget(this);
        auto *al = new QHBoxLayout(agent);
        al->setContentsMargins(0, 0, 0, 0);
        al->setSpacing(AppSpacing::s);
        // The avatar is created without a parent; adding it to al, which is installed on agent,
        // makes agent its owner. A missing picture address becomes an empty string.
        al->addWidget(new AppUserAvatar(t.assignedAdmin->avatarUrl.value_or(QString()), t.assignedAdmin->name, 20));
        auto *agentName = new SupLabel(t.assignedAdmin->name, agent, SupLabel::Tone::normal, 11, true);
        agentName->setObjectName(QStringLiteral("support_info_admin"));
        al->addWidget(agentName);
        row(AppIcon::person, QStringLiteral("کارشناس پاسخگو"), {}, {}, agent);
    }
    // The note and the button exclude each other, so a closed ticket offers no second close. Both
    // are added to v directly, not through row, and therefore get no divider.
    if (t.status == TicketStatus::closed) {
        auto *note = new SupLabel(
            QStringLiteral(
                "این تیکت بسته شده است. با ارسال پیام جدید بازگشایی می‌شود."),
            this, SupLabel::Tone::muted, 12);
        note->setObjectName(QStringLiteral("support_info_closed_note"));
        note->setWordWrap(true);
        auto *noteRow = new QHBoxLayout;
        noteRow->setSpacing(AppSpacing::s);
        // Top alignment keeps the lock beside the first line when the note wraps over several.
        noteRow->addWidget(new AppIconView(AppIcon::lock, 16, grey, this), 0, Qt::AlignTop);
        noteRow->addWidget(note, 1);
        v->addLayout(noteRow);
    } else {
        auto *closeTicket =
            new AppButton(QStringLiteral("بستن تیکت"), AppButtonType::outline, AppIcon::checkCircleOutline, this);
        closeTicket->setObjectName(QStringLiteral("support_info_close_ticket"));
        closeTicket->setHeight(38);
        closeTicket->setCursor(Qt::PointingHandCursor);
        // closeFlow may run its continuation much later, when the sheet could already be
        // destroyed. The QPointer turns null in that case and the continuation does nothing.
        QPointer<TicketInfoSheet> self(this);
        connect(closeTicket, &QAbstractButton::clicked, this, [closeFlow, self, host] {
            closeFlow([self, host] {
                if (self) host->closeSheet(self);
            });
        });
        v->addWidget(closeTicket);
    }
}

} // namespace qiro::app::support
