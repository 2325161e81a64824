#pragma once

#include "features/foods/presentation/foods_pages.h"

#include <QBoxLayout>
#include <QPointer>

namespace qiro::app {

// One food, read only: categories, tags, description, price and
// availability, with the edit, tag and recipe actions for managers.
class FoodDetailPage : public QWidget {
    Q_OBJECT
public:
    // `categoryId` is the list filter the user came from ("all" or none: no filter).
    FoodDetailPage(FoodsPageDeps deps, QString foodId, std::optional<QString> categoryId, QWidget *parent = nullptr);

    QCoro::Task<void> loadData();
    QCoro::Task<void> attachDietaryTag();
    QCoro::Task<void> attachModifierGroup();
    // Opens the food form on the given screen (0 essentials, 1 advanced) and reloads after a save.
    QCoro::Task<void> openForm(int screen);
    const common::json::Json &food() const { return food_; }
    bool isLoading() const { return loading_; }

    // "موجود", "ناموجود" or "غیرفعال".
    static QString availabilityLabel(const QString &status);

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    static constexpr int kNarrow = 560;
    // What a tag or a modifier group is picked from and how the food's list of them is replaced.
    struct Attachment {
        std::function<QCoro::Task<std::vector<common::json::Json>>()> choices;
        std::function<QCoro::Task<void>(QString foodId, QStringList ids)> replace;
        const char *key; // the food's list of them
        AppIcon icon;
        QString hint;
        QString title;
        QString loadFailed;
        QString attachFailed; // followed by the failure's text
    };
    QCoro::Task<void> attach(Attachment a);
    void render();
    bool canManage() const;

    FoodsPageDeps deps_;
    QString foodId_;
    std::optional<QString> categoryId_;
    std::optional<QString> categoryName_;
    common::json::Json food_;
    std::optional<QString> error_;
    bool loading_ = true;
    QWidget *headerHost_ = nullptr;
    QVBoxLayout *body_ = nullptr;
    QPointer<QBoxLayout> actions_;
    QPointer<QWidget> metric_;
};

} // namespace qiro::app
