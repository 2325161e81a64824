/*
 * Keeps colours and style sheets in step with the theme of the window a widget sits in.
 * ThemeFollower watches a widget's events and hands the current theme to a callback, which
 * followThemeOf and styleSheetFromTheme build on. ThemedLabel does the same for its own text
 * colour through refresh(), which its constructor, setColorRole() and its event handlers call.
 * Both paths change the widget they listen to, so each holds a flag that stops the resulting
 * events from starting it again.
 */
#include "shared/widgets/themed_label.h"

#include <QEvent>
#include <QPainter>

#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {

class ThemeFollower : public QObject {
public:
    // Parented to the widget, so the follower and its callback go away with it and nobody has to
    // keep a pointer.
    ThemeFollower(QWidget *w, std::function<void(const ThemeData &)> apply)
        : QObject(w), widget_(w), apply_(std::move(apply)) {
        w->installEventFilter(this);
        run();
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == widget_ &&
            (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange || e->type() == QEvent::Show))
            run();
        // Returning false lets the widget still handle the event itself.
        return false;
    }

private:
    void run() {
        // Applying a style sheet can itself send a palette change.
        if (running_) return;
        running_ = true;
        apply_(AppTheme::of(widget_));
        running_ = false;
    }
    QWidget *widget_;
    std::function<void(const ThemeData &)> apply_;
    bool running_ = false;
};

} // namespace

void followThemeOf(QWidget *w, std::function<void(const ThemeData &)> apply) { new ThemeFollower(w, std::move(apply)); }

void styleSheetFromTheme(QWidget *w, std::function<QString(const ThemeData &)> sheet) {
    followThemeOf(w, [w, sheet = std::move(sheet)](const ThemeData &t) {
        const QString s = sheet(t);
        // Skips an unchanged sheet, since setting one makes Qt restyle the widget and its
        // children.
        if (w->styleSheet() != s) w->setStyleSheet(s);
    });
}

ThemedLabel::ThemedLabel(const QString &text, const QFont &font, ColorRole color, QWidget *parent)
    : QLabel(text, parent), color_(std::move(color)) {
    setFont(font);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    refresh();
}

void ThemedLabel::setColorRole(ColorRole color) {
    color_ = std::move(color);
    refresh();
}

void ThemedLabel::setElide(bool elide) {
    elide_ = elide;
    setWordWrap(!elide);
    // With Ignored, a layout may make the label narrower than its text; minimumSizeHint() drops
    // the minimum width to 0 for the same reason.
    setSizePolicy(elide ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

void ThemedLabel::setLineHeight(qreal factor) {
    // QLabel has no line height; a rich-text block carries it.
    const QString plain = text();
    setTextFormat(Qt::RichText);
    // A factor of 1.5 gives "150%". Escaping keeps a "<" in the text visible now that the label
    // parses markup.
    setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                .arg(qRound(factor * 100))
                .arg(plain.toHtmlEscaped()));
}

QSize ThemedLabel::minimumSizeHint() const {
    if (elide_) return {0, QLabel::minimumSizeHint().height()};
    return QLabel::minimumSizeHint();
}

void ThemedLabel::changeEvent(QEvent *e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) refresh();
}

bool ThemedLabel::event(QEvent *e) {
    // A label built before its ancestors joined a themed window catches up
    // when it is first shown.
    if (e->type() == QEvent::Show || e->type() == QEvent::Polish) refresh();
    return QLabel::event(e);
}

void ThemedLabel::paintEvent(QPaintEvent *e) {
    if (!elide_) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    drawElidedText(p, contentsRect(), text(), font(), palette().color(QPalette::WindowText),
                   alignment() | Qt::AlignVCenter, layoutDirection() == Qt::RightToLeft);
}

void ThemedLabel::refresh() {
    if (refreshing_ || !color_) return;
    refreshing_ = true;
    const QColor c = color_(AppTheme::of(this));
    QPalette pal = palette();
    // Setting the palette raises PaletteChange, which comes back through changeEvent(), so an
    // equal colour is left alone.
    if (pal.color(QPalette::WindowText) != c) {
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        setPalette(pal);
    }
    refreshing_ = false;
}

} // namespace qiro::app
