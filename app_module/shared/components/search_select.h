#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_icons.h"

class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class AppButton;
class AppIconButton;
class ThemedLabel;

// One choice of a picker. Values are ids; callers convert.
struct SearchSelectItem {
    QString value;
    QString label;
    QString subtitle;
    AppIcon icon = AppIcon::none;
    // A leading widget of the caller's (an avatar); wins over `icon`.
    std::function<QWidget *()> leading;
};

// Creates a missing item from the search text; none when cancelled.
using SearchSelectQuickCreate =
    std::function<QCoro::Task<std::optional<SearchSelectItem>>(QWidget *context, QString searchText)>;
// Hands the creation to the caller: the dialog closes without a result.
using SearchSelectQuickCreateRequested = std::function<void(const QStringList &selection, const QString &searchText)>;

// The optional parts of the dialog. Not an aggregate on purpose: fill a
// named variable, never a braced temporary next to co_await.
struct SearchSelectOptions {
    SearchSelectOptions() {}
    SearchSelectQuickCreate onQuickCreate;
    SearchSelectQuickCreateRequested onQuickCreateRequested;
    std::optional<QString> quickCreateTooltip;
    bool showSearch = true;
};

inline const QString kSearchSelectEmptyText = QStringLiteral("موردی یافت نشد");
inline const QString kSearchSelectQuickCreateText = QStringLiteral("افزودن مورد جدید");
inline const QString kSearchSelectConfirmText = QStringLiteral("تایید");
inline const QString kSearchSelectPlaceholder = QStringLiteral("انتخاب کنید...");

// Items whose lower-cased label or subtitle contains `lowerQuery` (plain
// substring; an empty query keeps all).
QList<SearchSelectItem> filterSearchSelectItems(const QList<SearchSelectItem> &items, const QString &lowerQuery);

class SearchSelectRow;

// The dialog's panel: header, search box, list, and the confirm button of a
// multiple selection. Works on copies of the caller's items and values.
class SearchSelectDialogView : public QWidget {
    Q_OBJECT
public:
    SearchSelectDialogView(QStringList initialValues, bool isMultiSelect, QList<SearchSelectItem> items,
                           QString searchHint, QString title, SearchSelectOptions options, QWidget *parent = nullptr);
    ~SearchSelectDialogView() override;

    QString title() const { return title_; }
    bool isMultiSelect() const { return multi_; }
    QStringList selectedValues() const { return selected_; }
    QString query() const { return query_; }
    bool isScrolled() const { return scrolled_; }
    // Values of the rows shown now, in order.
    QStringList shownValues() const;
    bool showsEmptyText() const;
    bool hasSearchBox() const { return search_ != nullptr; }
    QWidget *searchBox() const { return search_; }
    // The search box's clear control, present only while there is a query.
    QWidget *searchClearButton() const { return searchClear_; }
    AppIconButton *closeButton() const { return close_; }
    AppIconButton *quickCreateButton() const { return add_; }
    AppButton *emptyQuickCreateButton() const { return emptyAdd_; }
    AppButton *confirmButton() const { return confirm_; }
    // The row of a shown item (nullptr when filtered out), and whether it shows as chosen.
    QWidget *rowFor(const QString &value) const;
    bool rowShowsSelected(const QString &value) const;

    // Sets the search box's text (and so the query).
    void setSearchText(const QString &text);
    void toggleSelection(const QString &value);
    void confirm();
    void dismiss();
    QCoro::Task<void> handleQuickCreate();

    // The height the content wants at `width`, before the window's cap.
    int preferredHeight(int width) const;

signals:
    void contentHeightChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void onSearchChanged(const QString &text);
    void rebuildList();
    void setScrolled(bool scrolled);
    void closeWith(std::optional<QStringList> result);

    QStringList selected_;
    bool multi_;
    QList<SearchSelectItem> items_;
    QString searchHint_, title_;
    SearchSelectOptions options_;
    QString query_;
    bool scrolled_ = false;
    bool closed_ = false;
    bool quickCreating_ = false;

    QVBoxLayout *layout_ = nullptr;
    QWidget *header_ = nullptr;
    AppIconButton *add_ = nullptr;
    AppIconButton *close_ = nullptr;
    QWidget *search_ = nullptr; // the search box (none without search)
    QPointer<QWidget> searchClear_;
    QWidget *searchHost_ = nullptr;
    QWidget *divider_ = nullptr;
    QVariantAnimation *dividerAnim_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *listHost_ = nullptr;
    QVBoxLayout *listLayout_ = nullptr;
    QWidget *empty_ = nullptr;
    AppButton *emptyAdd_ = nullptr;
    QWidget *footer_ = nullptr;
    AppButton *confirm_ = nullptr;
    QList<SearchSelectRow *> rows_;
};

// The dimming frame around the dialog view: fades in over 150 ms, closes
// on a tap outside, centres the panel and animates its size.
class SearchSelectBlurModal : public QWidget, public QiroPopGuard {
    Q_OBJECT
public:
    explicit SearchSelectBlurModal(SearchSelectDialogView *view, QWidget *parent = nullptr);
    SearchSelectDialogView *view() const { return view_; }
    qreal animationValue() const { return value_; }
    // Where the panel sits now (target geometry, without the entry scale).
    QRect panelGeometry() const;
    void handleTapOutside();
    // Starts the fade out (the route closes on its own).
    void fadeOut();

    // The back key and the route's own barrier close through the view.
    bool canPop() const override { return false; }
    void handlePop(std::optional<QVariant> result) override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void syncAnimation(qreal v);
    QRect targetRect() const;
    void layoutPanel();
    void onContentHeightChanged();

    SearchSelectDialogView *view_;
    QVariantAnimation *dialogController_;
    QVariantAnimation *sizeAnim_;
    QGraphicsOpacityEffect *fade_ = nullptr;
    qreal value_ = 0;
    int shownHeight_ = -1;
    bool firstLayout_ = true;
    bool pressOutside_ = false;
};

// The centred searchable picker.
class SearchSelectDialog {
public:
    SearchSelectDialog() = delete;

    // One value: completes with the chosen value, none when dismissed.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, std::optional<QString> initialValue,
                                                    QList<SearchSelectItem> items, QString searchHint, QString title,
                                                    SearchSelectOptions options = {});
    // Several values: completes with the confirmed list, none when dismissed.
    static QCoro::Task<std::optional<QStringList>> showMulti(QWidget *context, QStringList initialValues,
                                                             QList<SearchSelectItem> items, QString searchHint,
                                                             QString title, SearchSelectOptions options = {});
    // The general form: a list (one value in single selection) or none.
    static QCoro::Task<std::optional<QStringList>> showSelection(QWidget *context, QStringList initialValues,
                                                                 bool isMultiSelect, QList<SearchSelectItem> items,
                                                                 QString searchHint, QString title,
                                                                 SearchSelectOptions options = {});
    // Opens the dialog and returns its route at once (tests drive it).
    static QiroModalRoute *open(QWidget *context, QStringList initialValues, bool isMultiSelect,
                                QList<SearchSelectItem> items, QString searchHint, QString title,
                                SearchSelectOptions options = {});
    // The dialog view of an open route (nullptr for other routes).
    static SearchSelectDialogView *viewOf(QiroModalRoute *route);
    // The topmost open picker of a window.
    static SearchSelectDialogView *topView(QWidget *window);
    // Reads a route result as a selection.
    static std::optional<QStringList> selectionFrom(const std::optional<QVariant> &result);
};

class SelectInputBox;

// A form-field look-alike for one value; a tap opens the dialog.
class AppSelectInputField : public QWidget {
    Q_OBJECT
public:
    explicit AppSelectInputField(QWidget *parent = nullptr);

    void setLabel(const QString &);
    void setPlaceholder(const QString &); // none: "انتخاب کنید..."
    void setTitle(const QString &);       // dialog title; none: the label
    void setSearchHint(const QString &);
    void setShowSearch(bool);
    void setShowClear(bool);
    void setItems(const QList<SearchSelectItem> &);
    QList<SearchSelectItem> items() const { return items_; }
    void setValue(const std::optional<QString> &);
    std::optional<QString> value() const { return value_; }
    void setErrorText(const std::optional<QString> &);
    std::optional<QString> errorText() const { return error_; }
    // Called with a new choice or none when cleared; without it the field
    // does not react to choices.
    void setOnChanged(std::function<void(const std::optional<QString> &)>);

    QString label() const { return label_; }
    QString dialogTitle() const { return title_.isEmpty() ? label_ : title_; }
    bool showsClearControl() const;
    bool showsError() const { return error_ && !error_->isEmpty(); }
    // What the field shows now: the label of the value, the raw value, or the placeholder.
    QString displayText() const;
    // What a choice in the dialog does: takes the value and reports it.
    void choose(const std::optional<QString> &value);
    // Opens the dialog (only when enabled) and applies its answer.
    QCoro::Task<void> openModal(std::optional<QStringList> initialValues = std::nullopt);
    QWidget *box() const;

signals:
    void opened();

protected:
    void changeEvent(QEvent *) override;

private:
    void refresh();
    friend class SelectInputBox;
    QString label_, placeholder_, title_, searchHint_;
    bool showSearch_ = true, showClear_ = false;
    QList<SearchSelectItem> items_;
    std::optional<QString> value_;
    std::optional<QString> error_;
    std::function<void(const std::optional<QString> &)> onChanged_;
    ThemedLabel *labelView_;
    SelectInputBox *box_;
    ThemedLabel *errorView_;
};

// A picker for one or many values behind a trigger the caller draws.
class SearchSelect : public QWidget {
    Q_OBJECT
public:
    // Draws the trigger inside `parent`; calling `open` opens the picker.
    using Builder = std::function<QWidget *(QWidget *parent, std::function<void()> open)>;

    explicit SearchSelect(QWidget *parent = nullptr);

    void setBuilder(Builder builder);
    void setTitle(const QString &t) { title_ = t; }
    void setSearchHint(const QString &h) { searchHint_ = h; }
    void setItems(const QList<SearchSelectItem> &items) { items_ = items; }
    QList<SearchSelectItem> items() const { return items_; }
    void setSelectedValues(const QStringList &v) { selected_ = v; }
    QStringList selectedValues() const { return selected_; }
    void setOnChanged(std::function<void(const QStringList &)> f) { onChanged_ = std::move(f); }
    void setMultiSelect(bool m) { multi_ = m; }
    void setOnQuickCreate(SearchSelectQuickCreate f) { onQuickCreate_ = std::move(f); }
    void setQuickCreateTooltip(const std::optional<QString> &t) { quickCreateTooltip_ = t; }
    // The waits around a quick-create run on this clock (tests pass a fake).
    void setClock(common::Clock *clock) { clock_ = clock; }

    QWidget *trigger() const { return trigger_; }
    // Opens the picker (what the trigger's open action runs).
    void open();
    QCoro::Task<void> openPicker(std::optional<QStringList> initialValues = std::nullopt);

private:
    Builder builder_;
    QWidget *trigger_ = nullptr;
    QString title_, searchHint_;
    QList<SearchSelectItem> items_;
    QStringList selected_;
    std::function<void(const QStringList &)> onChanged_;
    bool multi_ = false;
    SearchSelectQuickCreate onQuickCreate_;
    std::optional<QString> quickCreateTooltip_;
    common::Clock *clock_ = nullptr;
};

} // namespace qiro::app
