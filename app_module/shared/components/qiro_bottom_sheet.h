#pragma once

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "core/theme/app_radius.h"
#include "shared/components/qiro_modal_route.h"

class QAbstractScrollArea;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace qiro::app {

class QiroScrollController;

inline const QMargins kSheetDefaultPadding{16, 16, 16, 12};

// One page of a multi-page sheet.
struct QiroBottomSheetScreen {
    QString title;
    QString subtitle;
    QWidget *leading = nullptr;
    QWidget *trailing = nullptr;
    QList<QWidget *> actions;
    QWidget *headerBottom = nullptr;
    QList<QWidget *> children;
    QWidget *body = nullptr;
    QWidget *footer = nullptr;
    QWidget *bottomActions = nullptr;
    bool showFooter = true;
    bool hideHeader = false;
    bool disableScroll = false;
    // The body's scroll controller; none: the sheet's, else one of the page's own.
    // The sheet never deletes a controller it is given.
    QiroScrollController *scrollController = nullptr;
    std::optional<bool> hasContentBelow;
    QMargins contentPadding = kSheetDefaultPadding;
};

struct QiroBottomSheetShowOptions {
    bool isDismissible = true;
    bool isFullScreen = false;
    bool isScrollControlled = true;
    std::optional<bool> enableDrag;
    // On desktop widths a full-screen sheet shows as a dialog of at most 760
    // px; a work surface (the place-order page) may ask for more.
    std::optional<int> dialogMaxWidth;
};

class SheetScreenContent;
class SheetFooterArea;
class SheetHeaderDivider;

// The one modal sheet frame: header, scrolling body, footer, drag handle,
// several pages with a back history, and the discard guard.
class QiroBottomSheet : public QWidget, public QiroPopGuard {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString subtitle;
        QWidget *leading = nullptr;
        QWidget *trailing = nullptr;
        QList<QWidget *> actions;
        QWidget *headerBottom = nullptr;
        QList<QWidget *> children;
        QWidget *body = nullptr;
        QWidget *footer = nullptr;
        QWidget *bottomActions = nullptr;
        bool showFooter = true;
        bool isFullScreen = false;
        bool hideHeader = false;
        bool disableScroll = false;
        QiroScrollController *scrollController = nullptr;
        QMargins contentPadding = kSheetDefaultPadding;
        std::vector<QiroBottomSheetScreen> screens;
        int currentScreenIndex = 0;
        std::function<void(int)> onScreenChanged;
        bool hasUnsavedChanges = false;
        QString discardTitle = QStringLiteral("خروج بدون ذخیره");
        QString discardMessage = QStringLiteral(
            "تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟");
        std::function<void()> onDiscard;
        std::function<QCoro::Task<bool>()> onCloseRequested;
    };

    using QWidget::show;
    explicit QiroBottomSheet(Params params, QWidget *parent = nullptr);
    ~QiroBottomSheet() override;

    // The parameters of a one-page sheet that has only its texts at construction.
    static Params titled(QString title, QString subtitle = {}, bool fullScreen = false);
    // A body or footer for a sheet class to fill and hand over: a widget with a
    // column (or row) without margins, `spacing` apart (negative: the style's gap).
    static QWidget *newColumn(int spacing = -1);
    static QWidget *newRow(int spacing = -1);

    // Presents a sheet (below 1024 wide) or a centred dialog (1024 and wider)
    // and completes with the value it was closed with (none when dismissed).
    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, std::function<QWidget *()> builder,
                                                     QiroBottomSheetShowOptions options = {});
    // Same, but returns the route at once (for callers that track it).
    static QiroModalRoute *present(QWidget *context, QWidget *content, QiroBottomSheetShowOptions options = {});

    // The parent moves between pages; back steps are proposed via onScreenChanged
    // (without one the sheet takes the step itself).
    void setCurrentScreenIndex(int index);
    bool popScreen();
    const QList<int> &screenHistory() const { return history_; }
    int shownScreen() const { return shown_; }
    void setHasUnsavedChanges(bool v) { p_.hasUnsavedChanges = v; }
    // The subtitle of a one-page sheet (a stage line that changes while it is open).
    void setSubtitle(const QString &subtitle);
    // The title of a one-page sheet (a wizard's step).
    void setTitle(const QString &title);
    // The parts of a one-page sheet, set or replaced after construction (a
    // sheet class builds its body and footer as members, then hands them
    // over). The sheet takes the widget; one it replaces stays a hidden child.
    void setBody(QWidget *body);
    void setFooter(QWidget *footer);
    void setTrailing(QWidget *trailing);
    void setHeaderBottom(QWidget *headerBottom);
    void setActions(const QList<QWidget *> &actions);
    // The pages of a multi-page sheet, set after construction; the history
    // starts again at `current`.
    void setScreens(std::vector<QiroBottomSheetScreen> screens, int current = 0);
    void setOnScreenChanged(std::function<void(int)> onScreenChanged) {
        p_.onScreenChanged = std::move(onScreenChanged);
    }
    // The parent hides or shows one page's footer; on the shown page the footer
    // area collapses or opens over 220 ms.
    void setScreenShowFooter(int index, bool show);
    // The parent renames a page (a title that names a record loaded later).
    void setScreenTitle(int index, const QString &title, const QString &subtitle);
    // The same while the user types (a title that follows a name field): the
    // shown page's header texts change in place, so the field keeps its focus.
    void renameScreen(int index, const QString &title, const QString &subtitle);

    // Corners now (they ease over 200 ms when the shape changes) and the
    // shape's target: none full screen, all 16 when wide, else the top two.
    CornerRadii cornerRadii() const;
    CornerRadii targetCornerRadii() const;
    QVariantAnimation *shapeAnimation() const { return shapeAnim_; }
    QWidget *dragHandle() const { return handle_; }

    bool isWide() const;
    bool isEffectiveFullScreen() const;
    bool showsDragHandle() const { return !isEffectiveFullScreen() && !isWide(); }
    SheetScreenContent *currentContent() const { return content_; }

    // Insets of the frame: the keyboard (only while this sheet's route is the
    // current one), the top safe area (full screen only) and the bottom safe
    // area (dropped while the keyboard is open).
    int keyboardInset() const;
    int topInset() const;
    int bottomInset() const;
    // The page's height change after the first frame animates (300 ms,
    // ease-out cubic, anchored at the top); before it, changes are immediate.
    QVariantAnimation *sizeAnimation() const { return sizeAnim_; }
    bool firstFramePassed() const { return firstFrame_; }
    int pageTargetHeight(int width) const;

    // Close button: asks when needed, then pops without a result.
    void requestClose();
    void closeWith(std::optional<QVariant> result);

    bool canPop() const override;
    void handlePop(std::optional<QVariant> result) override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    bool event(QEvent *e) override;

private:
    int handleHeight() const;
    void updateShape();
    int pageShownHeight(int width) const;
    void contentChanged();
    void insetsChanged();
    void relayoutRoute();
    void handBackWidgets();
    QiroBottomSheetScreen screenAt(int index) const;
    int pageCount() const;
    void rebuildPage();
    void buildShownPage();
    void adoptScreenWidgets();
    // Puts `w` into one of the sheet's part slots and shows the page again.
    void replacePart(QWidget *&slot, QWidget *w);
    // Drops a page never shown at once (a sheet still being built keeps no
    // stale header for a lookup to find), else after the event loop's turn.
    void dropShownPage();
    // Shows the page at the top of the history (animated when on screen).
    void showHistoryTop();
    void layoutPage();
    QCoro::Task<void> runPopHandling(std::optional<QVariant> result);
    QCoro::Task<void> runClose();

    Params p_;
    QList<int> history_;
    int shown_ = 0;
    SheetScreenContent *content_ = nullptr;
    bool closingAsked_ = false;
    QVariantAnimation *sizeAnim_ = nullptr;
    int lastTarget_ = -1, lastWidth_ = -1;
    bool firstFrame_ = false;
    QPointer<QiroModalRoute> watchedRoute_;
    QWidget *handle_ = nullptr;
    QPointer<QVariantAnimation> transition_; // the running page change
    QVariantAnimation *shapeAnim_ = nullptr;
    CornerRadii shapeFrom_, shapeTo_;
};

// Draws one page: header row, divider, body and footer.
class SheetScreenContent : public QWidget {
    Q_OBJECT
public:
    SheetScreenContent(const QiroBottomSheetScreen &screen, bool showBack, bool fullScreen, bool sheetShowFooter,
                       QiroBottomSheet *sheet);
    bool scrolled() const { return scrolled_; }
    bool contentBelow() const { return contentBelow_; }
    QScrollArea *scrollArea() const { return scroll_; }
    QWidget *closeButton() const { return close_; }
    QWidget *backButton() const { return back_; }
    QWidget *footerArea() const;
    void setFooterShown(bool shown);
    QVariantAnimation *footerAnimation() const;
    QWidget *divider() const;
    qreal dividerOpacity() const;
    int preferredHeight(int width) const;

private:
    void updateFlags();
    QiroBottomSheetScreen screen_;
    QScrollArea *scroll_ = nullptr;
    QWidget *bodyHost_ = nullptr;
    QWidget *header_ = nullptr;
    SheetHeaderDivider *divider_ = nullptr;
    SheetFooterArea *footerArea_ = nullptr;
    QAbstractScrollArea *watched_ = nullptr;
    QWidget *close_ = nullptr;
    QWidget *back_ = nullptr;
    bool scrolled_ = false, contentBelow_ = false;
};

} // namespace qiro::app
