#pragma once

// The sheets of the promotions page: the form (with its condition dialog),
// the codes, the figures and the filter. Each is a plain widget the page lays
// on its dimmed layer; `finished` tells the page to take it away.

#include "features/promotions/data/promotion_models.h"
#include "shared/widgets/sheet_layer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace qiro::app {
class AppServices;
class HoldOutView;
class AppButton;
class AppSwitch;
class AppSelectInputField;
} // namespace qiro::app

namespace qiro::app {
struct AppPageHeaderServices;
}

namespace qiro::app::promotions {

class PromotionsLists;

// A category or a food the condition dialog offers.
struct MenuChoice {
    QString id;
    QString name;
    std::optional<double> price;
};
// The vendor's categories ("category_id") or foods ("food_id").
using MenuChoices = std::function<QCoro::Task<QList<MenuChoice>>(QString kind)>;

struct PromotionSheetDeps {
    PromotionsLists &lists;
    AppServices &app;
    MenuChoices menuChoices;
    // The shell's header services and the page's place (the page header); may be absent.
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
};

using PromotionSheet = compact::LayerSheet;

// Adds one condition; `done` gets the rule, or none when the user gave up.
class PromotionRuleDialog : public QWidget {
    Q_OBJECT
public:
    PromotionRuleDialog(MenuChoices choices, QWidget *parent = nullptr);
    std::function<void(std::optional<PromotionRuleDraft>)> done;

    RuleDialogValues &values() { return values_; }
    void setType(const QString &type);
    void confirm();

private:
    void rebuildValue();
    void loadChoices(const QString &kind);

    MenuChoices choices_;
    RuleDialogValues values_;
    QWidget *valueBox_ = nullptr;
    QLabel *error_ = nullptr;
    AppSelectInputField *typeSelect_ = nullptr;
    QList<MenuChoice> loaded_;
    QString loadedKind_;
    bool loadFailed_ = false;
    bool loadingChoices_ = false;
};

class PromotionFormSheet : public PromotionSheet {
    Q_OBJECT
public:
    PromotionFormSheet(PromotionSheetDeps deps, std::optional<QString> promotionId, QWidget *parent = nullptr);
    bool isDirty() const override { return dirty_; }
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    const PromotionDraft &draft() const { return draft_; }

    // What a pick in the date steps does (tests call these as the picker would).
    void setStart(std::optional<QDateTime> at);
    void setEnd(std::optional<QDateTime> at);
    void setDiscountType(const QString &type);
    void setActivationType(const QString &type);
    void openRuleDialog();
    PromotionRuleDialog *ruleDialog() const { return ruleDialog_; }
    void removeRule(int index);
    QCoro::Task<void> save();
    void askDelete();
    void deletePromotion();

private:
    QCoro::Task<void> load();
    void rebuild();
    void markDirty();
    bool canManage() const;

    PromotionSheetDeps d_;
    std::optional<QString> id_;
    PromotionDraft draft_;
    bool loading_ = false;
    bool saving_ = false;
    bool asking_ = false;
    bool dirty_ = false;
    bool showErrors_ = false;
    std::optional<QString> loadError_;
    QVBoxLayout *body_ = nullptr;
    QVBoxLayout *foot_ = nullptr;
    QPointer<PromotionRuleDialog> ruleDialog_;
    QPointer<QWidget> save_;
};

class PromotionCodesSheet : public PromotionSheet {
    Q_OBJECT
public:
    PromotionCodesSheet(PromotionSheetDeps deps, Promotion promotion, QWidget *parent = nullptr);
    const QList<PromotionCode> &codes() const { return codes_; }
    QCoro::Task<void> createCode();
    void deleteCode(const PromotionCode &code);
    void removeCode(const PromotionCode &code);
    static constexpr int kListMaxHeight = 250;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildList();
    // The list as high as its rows, at most kListMaxHeight.
    void fitList();

    PromotionSheetDeps d_;
    Promotion promotion_;
    QList<PromotionCode> codes_;
    // A code whose delete waits for its undo, and where it stood.
    QHash<QString, QPair<PromotionCode, qsizetype>> heldOut_;
    HoldOutView *codesHeldOut_ = nullptr;
    QLineEdit *code_ = nullptr;
    QLineEdit *total_ = nullptr;
    QLineEdit *perCustomer_ = nullptr;
    QLabel *codeError_ = nullptr;
    AppButton *add_ = nullptr;
    QLabel *count_ = nullptr;
    QScrollArea *listScroll_ = nullptr;
    QWidget *list_ = nullptr;
    bool saving_ = false;
    bool asking_ = false;
};

class PromotionAnalyticsSheet : public PromotionSheet {
    Q_OBJECT
public:
    PromotionAnalyticsSheet(PromotionSheetDeps deps, Promotion promotion, QWidget *parent = nullptr);
    std::optional<PromotionAnalytics> figures() const { return figures_; }

private:
    QCoro::Task<void> load();
    void rebuild();

    PromotionSheetDeps d_;
    Promotion promotion_;
    std::optional<PromotionAnalytics> figures_;
    std::optional<QString> error_;
    QVBoxLayout *body_ = nullptr;
};

// The filter sheet (the shared filter sheet): the activation type and the
// status. Apply gets the current filter with those two replaced, the search
// kept; clear calls `reset`. Completes when the sheet closes.
QCoro::Task<void> showPromotionFilterSheet(QWidget *context, PromotionsFilterState current,
                                           std::function<void(PromotionsFilterState)> apply,
                                           std::function<void()> reset);

} // namespace qiro::app::promotions
