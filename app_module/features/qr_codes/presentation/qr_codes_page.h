#pragma once

// "/qr-codes": the vendor's codes with their previews, the design studio
// (modules, eyes, colours, gradient, logo, level), PNG, ZIP and PDF export,
// printing of label sheets, and the claim of a printed label by its code or
// by scanning it.

#include "features/qr_codes/data/qr_models.h"
#include "shared/widgets/app_card.h"

#include <functional>

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QComboBox;
class QCheckBox;
class QLineEdit;
class QVBoxLayout;
class QBoxLayout;
class QDoubleSpinBox;
class QScrollArea;

namespace qiro::app {
class AppServices;
class AppPageHeaderSearchBar;
class ChipRow;
class PagedListPage;
template <class T, class Query>
class PagedList;
namespace tables {
class TablesRepository;
class TableGroupsRepository;
struct TablesOutput;
} // namespace tables
} // namespace qiro::app

namespace qiro::app::qr {

class QrCodesRepository;
class QrStudio;
class QrClaimSheet;

// The list's scope filter ("all", "venue" or "global", "branch",
// "table_group", "table") and search (name, code or branch name, any case).
bool qrCodeMatches(const QrCode &code, const QString &filter, const QString &search);

// A list row's scope line: "کل مجموعه (سراسری)", "<branch> • بخش <section>",
// "<branch> • میز <number>", or the branch ("شعبه اختصاصی" without one).
QString qrCardScopeLine(const QrCode &code);
// The scope's short name on a card ("مجموعه", "شعبه", "بخش", "میز").
QString qrScopeBadgeText(const QString &type);
// "فعال", "غیرفعال" or "بایگانی".
QString qrStatusText(const QString &status);

// The list's placeholder: a count line and four code cards in outline, inside `outer`.
QWidget *qrCodesSkeleton(QMargins outer);
// What "/qr-codes" shows while its venue and branch load: the page's header over the placeholder.
QWidget *qrCodesLoadingPage();

// One code of the list: its scope-coloured code, name, scope line, scope
// badge and status, and the more button (disabled until given an action).
class QrCodeCard : public AppCard {
    Q_OBJECT
public:
    QrCodeCard(const QrCode &code, QWidget *parent = nullptr);
    std::function<void()> onTap;
    void setOnMore(std::function<void()> onMore);
    QWidget *moreButton() const { return more_; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> onMore_;
    QWidget *more_ = nullptr;
};

struct QrCodesPageDeps {
    QrCodesRepository &codes;
    tables::TablesRepository &tables;
    tables::TableGroupsRepository &groups;
    AppServices &app;
    tables::TablesOutput &output;
};

// One list of the page: its scope filter and its search as typed. Each key
// loads page 1 again and filters every page it fetches.
struct QrListKey {
    QString filter = QStringLiteral("all");
    QString search;
    bool operator==(const QrListKey &) const = default;
};

class QrCodesPage : public QWidget {
    Q_OBJECT
public:
    explicit QrCodesPage(QrCodesPageDeps deps, QWidget *parent = nullptr);
    ~QrCodesPage() override;

    // Page 1 of the list again; the next pages come as the list scrolls to its end.
    QCoro::Task<void> reload();
    QCoro::Task<void> loadMore();
    bool hasMoreCodes() const;
    // The codes the current key's pages left, as shown.
    const std::vector<QrCode> &codes() const { return codes_; }
    // The batch sheet over every code in scope, in the default design.
    void openBatchExport();

    // The sheet that binds a printed label; a claim reloads the list and says so.
    QrClaimSheet *openClaim();
    // The design studio on the sample code.
    void openStudio();
    // The codes shown, without those waiting for their delete.
    std::vector<QrCode> shownCodes() const { return codes_; }
    // The scope chips' choice: "all", "venue", "branch", "table_group" or "table".
    void setFilterType(const QString &type);
    QString filterType() const { return key_.filter; }
    void openNewForm();
    void openEditForm(const QrCode &code);
    // The code's sheet; its "ویرایش QR" opens the edit form.
    void openDetail(const QrCode &code);
    // Asks first, then deletes with undo.
    void deleteCode(const QrCode &code);
    PagedListPage *listPage() const { return list_; }

signals:
    void loaded();
    void finished(const QString &status);

private:
    QWidget *newCard(const QrCode &code);
    void setKey(QrListKey key);
    void listChanged();
    void report(const QString &text, bool failed = false);

    QrCodesPageDeps d_;
    QrListKey key_;
    std::unique_ptr<PagedList<QrCode, QrListKey>> pages_;
    std::vector<QrCode> codes_;
    PagedListPage *list_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *count_ = nullptr;
    QPointer<QWidget> dial_;
    AppPageHeaderSearchBar *searchBar_ = nullptr;
    QLineEdit *search_ = nullptr;
    ChipRow *filterChips_ = nullptr;
    QString pendingHidden_; // a delete begun elsewhere, in its undo time
};

} // namespace qiro::app::qr
