/*
 * Runs a themed text input in which a controller holds text and selection, a painted box draws
 * frame, fill and hint, and a frameless Qt editor inside it takes the typing. User edits go from
 * the editor through the formatters to the controller; changes made by code go from the controller
 * to the editor, and syncing_ keeps one direction from echoing into the other. last_ is the editor
 * state the next edit is compared with. Changing the line limits can replace the editor, so
 * settings live in the field and rebuildEditor applies them again.
 */
#include "shared/components/app_text_field.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/utils/english_digits_input_formatter.h"
#include "shared/utils/persian_number_input_formatter.h"

namespace qiro::app {

// ---------------------------------------------------------------------------
// AppTextController

AppTextController::AppTextController(const QString &text, QObject *parent)
    : QObject(parent), value_(TextEditValue::atEnd(text)) {}

void AppTextController::setText(const QString &text) { setValue(TextEditValue::atEnd(text)); }

void AppTextController::clear() { setText({}); }

// An equal value ends here without signals, which stops controller and editor from notifying each
// other in circles. The new value is stored before the signals go out, so a listener that reads it
// back sees the new state. Moving the caret in an unchanged text emits valueChanged alone.
void AppTextController::setValue(const TextEditValue &value) {
    if (value == value_) return;
    const bool textDiffers = value.text != value_.text;
    value_ = value;
    if (textDiffers) emit textChanged(value_.text);
    emit valueChanged();
}

namespace {

// The three keyboard tests overlap: numberSignedDecimal passes all of them, numberDecimal passes
// this one and hasDecimal, and number passes just this one. The phone type is not a number here,
// so it gets digit conversion instead of number formatting.
bool isNumberKeyboard(AppKeyboardType t) {
    return t == AppKeyboardType::number || t == AppKeyboardType::numberDecimal || t == AppKeyboardType::numberSigned ||
           t == AppKeyboardType::numberSignedDecimal;
}
bool hasDecimal(AppKeyboardType t) {
    return t == AppKeyboardType::numberDecimal || t == AppKeyboardType::numberSignedDecimal;
}
bool hasSign(AppKeyboardType t) {
    return t == AppKeyboardType::numberSigned || t == AppKeyboardType::numberSignedDecimal;
}

// Red, green and blue are written as 0 to 255 but alpha as a fraction from 0 to 1, so opaque red
// becomes rgba(255,0,0,1).
QString css(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The inner editors draw no frame of their own (the field paints it). The
// app re-styles every stock input as it is polished or the theme flips, so
// they put their own bare look back whenever that happens.
template <class Base>
class BareEditor : public Base {
public:
    using Base::Base;
    // A callback rather than a fixed string, so each reassert() picks up the theme, enabled state
    // and input colour of that moment. Until it is set, reassert() does nothing.
    std::function<QString()> sheet;
    void reassert() {
        if (!sheet || busy_) return;
        const QString s = sheet();
        // An unchanged sheet is not set again, because setStyleSheet polishes the widget anew and
        // sends StyleChange, which leads back here through changeEvent. busy_ covers the same loop
        // while a new sheet is being applied.
        if (Base::styleSheet() == s) return;
        busy_ = true;
        Base::setStyleSheet(s);
        busy_ = false;
    }

protected:
    void changeEvent(QEvent *e) override {
        Base::changeEvent(e);
        if (e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange) reassert();
    }

private:
    bool busy_ = false;
};

using BareLineEdit = BareEditor<QLineEdit>;
using BarePlainTextEdit = BareEditor<QPlainTextEdit>;

// The plain-text layout does not mirror a leading alignment, so lines sat
// at the left in a right-to-left field; pin them to the start edge.
void alignToDirection(QPlainTextEdit *pe) {
    QTextOption o = pe->document()->defaultTextOption();
    o.setTextDirection(pe->layoutDirection());
    // AlignAbsolute stops Qt from mirroring left and right once more for right-to-left text, so
    // the side picked here is the side drawn. The option is a copy and has to be handed back to
    // the document.
    o.setAlignment(Qt::AlignAbsolute | (pe->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    pe->document()->setDefaultTextOption(o);
}

// A muted line icon inside the field.
class AffixIcon : public QWidget {
public:
    AffixIcon(AppIcon icon, QWidget *parent) : QWidget(parent), icon_(icon) {
        setFixedSize(24, 24);
        // Presses pass through the icon to the box beneath it, whose mousePressEvent focuses the
        // editor.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        QColor c = t.colors.onSurfaceVariant;
        if (!isEnabled()) c = withOpacity(c, 0.38);
        AppIcons::paint(p, icon_, QRectF(2, 2, 20, 20), c, layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
};

// Space in pixels between an affix and the text. Box::relayout adds it to the affix width when it
// narrows the editor.
constexpr int kAffixGap = 8;

} // namespace

// ---------------------------------------------------------------------------
// The decorated box: border, fill, hint, affixes and the editor inside.

class AppTextField::Box : public QWidget {
public:
    explicit Box(AppTextField *field) : QWidget(field), field_(field) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::IBeamCursor);
    }

    // Height the editor needs for its font and text. With a line spacing of 20, a single-line
    // field gets 22; a multi-line one with minLines_ 2, maxLines_ 4 and six wrapped lines is held
    // at 4 lines and gets 4 * 20 + 8 = 88, and the editor scrolls the rest.
    int editorHeight() const {
        const QFontMetrics fm(field_->editor()->font());
        const int line = fm.lineSpacing();
        if (!field_->multiLine()) return std::max(line + 2, 20);
        // Grows with the text (wrapped lines included) between the line limits.
        int lines = 1;
        if (auto *pe = field_->plain_) {
            int visual = 0;
            // A block is a paragraph and may wrap into several lines, so the layout's line count
            // is summed. A block that has not been laid out yet reports no lines and still counts
            // as one.
            for (QTextBlock b = pe->document()->begin(); b.isValid(); b = b.next())
                visual += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
            lines = std::max(1, visual);
        }
        const int lo = std::max(1, field_->minLines_);
        lines = std::max(lines, lo);
        // A maxLines_ of 0 or less sets no upper limit. When the two limits conflict the minimum
        // wins: minLines_ 3 with maxLines_ 2 gives 3 lines.
        if (field_->maxLines_ > 0) lines = std::min(lines, std::max(field_->maxLines_, lo));
        return lines * line + 8;
    }

    QSize sizeHint() const override {
        const QMargins &m = field_->contentPadding_;
        const int h = m.top() + m.bottom() + editorHeight();
        return {200, std::max(h, 24)};
    }
    // The minimum height equals the preferred one, so a tight layout can narrow the box but not
    // cut the text line.
    QSize minimumSizeHint() const override { return {64, sizeHint().height()}; }

    // Places affixes and editor in logical coordinates that run from the start edge, then lets
    // visualRect mirror them for right-to-left. Anything that changes the padding, the editor
    // height or an affix has to call this again.
    void relayout() {
        const QMargins &m = field_->contentPadding_;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Logical box: start edge at x = 0.
        const int start = rtl ? m.right() : m.left();
        // The padding is given in physical sides, so right-to-left swaps them before the
        // mirroring. With width 300, padding 12 on both sides and a 24 wide prefix, the editor
        // gets logical x 44 and width 244; mirrored it starts at x 12.
        const int end = width() - (rtl ? m.left() : m.right());
        const int edH = editorHeight();
        const int top = m.top();
        // Positions one affix, vertically centred, and returns the width it takes from the text,
        // gap included, or 0 when there is none. A widget without a valid size hint, such as
        // AffixIcon, uses its current size. An affix hidden by its owner still reserves its width,
        // so the text does not jump when it appears.
        auto place = [&](QWidget *w, bool atStart) {
            if (!w) return 0;
            const QSize s = w->sizeHint().isValid() ? w->sizeHint() : w->size();
            const int y = (height() - s.height()) / 2;
            // Logical x from the start edge.
            const int logicalX = atStart ? start : end - s.width();
            const QRect logical(logicalX, y, s.width(), s.height());
            w->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
            // An affix its owner hid (a clear button over an empty field) stays hidden.
            if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return s.width() + kAffixGap;
            w->show();
            return s.width() + kAffixGap;
        };
        const int pre = place(field_->prefix_, true);
        const int suf = place(field_->suffix_, false);
        // The floor of 10 keeps the editor's width positive when padding and affixes use up a
        // narrow box.
        const QRect logicalEditor(start + pre, top, std::max(10, end - start - pre - suf), edH);
        editorRect_ = QStyle::visualRect(layoutDirection(), rect(), logicalEditor);
        if (QWidget *ed = field_->editor()) ed->setGeometry(editorRect_);
        update();
    }

    QRect editorRect() const { return editorRect_; }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void changeEvent(QEvent *e) override {
        QWidget::changeEvent(e);
        // A direction change does not resize the box, so resizeEvent would not run and the
        // mirrored positions have to be worked out here.
        if (e->type() == QEvent::LayoutDirectionChange) relayout();
    }
    void mousePressEvent(QMouseEvent *e) override {
        // A press on the padding or on a mouse-transparent icon lands on the box, not the editor,
        // and still has to start typing.
        if (QWidget *ed = field_->editor(); ed && isEnabled()) ed->setFocus(Qt::MouseFocusReason);
        e->accept();
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        const bool enabled = isEnabled();
        // The states rank disabled, then error, then focus. A focused field with an error keeps
        // the error colour and shows its focus by the 2 pixel border alone.
        const bool focused = enabled && field_->editor() && field_->editor()->hasFocus();
        const bool error = field_->shownError().has_value();
        QColor fill = field_->fillColor_.value_or(t.inputFill);
        QColor border = t.colors.outlineVariant;
        qreal width = 1;
        if (!enabled) {
            border = withOpacity(t.colors.outlineVariant, 0.5);
            // A fill colour set by the caller is used as given; just the theme's fill fades when
            // disabled.
            if (!field_->fillColor_) fill = withOpacity(fill, 0.6);
        } else if (error) {
            border = t.colors.error;
            width = focused ? 2 : 1;
        } else if (focused) {
            border = t.colors.primary;
            width = 2;
        }
        // A stroke is centred on its path, so the path moves in by half the pen width; a 2 pixel
        // border is inset by 1 and stays wholly inside the widget.
        const QRectF r = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const QPainterPath path = AppRadius::mdBorder.path(r);
        p.fillPath(path, fill);
        p.setPen(QPen(border, width));
        p.drawPath(path);

        // The hint sits where the text starts, in the text font's muted colour.
        if (!field_->hint_.isEmpty() && field_->text().isEmpty()) {
            const TextStyle &body = t.text.bodyMedium;
            QFont f = AppTypography::font(body.font.pixelSize() > 0 ? body.font.pixelSize() : 14);
            p.setFont(f);
            const QColor base = t.colors.onSurfaceVariant.isValid() ? t.colors.onSurfaceVariant : t.colors.onSurface;
            p.setPen(withOpacity(base, enabled ? 0.6 : 0.3));
            // A text direction set on the field wins over the box's own, so the hint starts on the
            // same side as the text that will replace it.
            const Qt::LayoutDirection dir = field_->textDirection_.value_or(layoutDirection());
            QRect hr = editorRect_.adjusted(2, 0, -2, 0);
            Qt::Alignment align = (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
            if (field_->multiLine()) {
                align |= Qt::AlignTop;
                hr.adjust(2, 4, -2, 0);
            } else {
                align |= Qt::AlignVCenter;
            }
            // The rectangle is trimmed before measuring, so the shortened hint fits the width it
            // is drawn in. The hint stays on one line in multi-line fields too.
            const QString shown = QFontMetrics(f).elidedText(field_->hint_, Qt::ElideRight, hr.width());
            QTextOption opt(align);
            opt.setTextDirection(dir);
            opt.setWrapMode(QTextOption::NoWrap);
            p.drawText(QRectF(hr), shown, opt);
        }
    }

private:
    AppTextField *field_;
    QRect editorRect_;
};

// ---------------------------------------------------------------------------
// AppTextField

AppTextField::AppTextField(AppTextController *controller, QWidget *parent) : QWidget(parent) {
    // The order of construction matters: rebuildEditor puts the editor into box_ and, through
    // setKeyboardType, restyles both labels, so all three must exist first. controller_ is still
    // unset at that point, and attachController then brings the first text into the editor.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    labelView_ = new QLabel(this);
    labelView_->setObjectName(QStringLiteral("appTextFieldLabel"));
    labelView_->setContentsMargins(0, 0, 0, AppSpacing::xs);
    labelView_->setWordWrap(true);
    labelView_->hide();
    box_ = new Box(this);
    belowView_ = new QLabel(this);
    belowView_->setObjectName(QStringLiteral("appTextFieldMessage"));
    belowView_->setContentsMargins(AppSpacing::md, AppSpacing::xs, AppSpacing::md, 0);
    belowView_->setWordWrap(true);
    belowView_->hide();
    l->addWidget(labelView_);
    l->addWidget(box_);
    l->addWidget(belowView_);

    // The field's own controller is its child and goes with it; a controller passed in stays the
    // caller's.
    if (!controller) own_ = new AppTextController({}, this);
    rebuildEditor();
    attachController(controller ? controller : own_);
    refreshStyles();
}

AppTextField::~AppTextField() {
    DecoratedInputReadinessParticipant::instance().detach(themeScope_);
    // The caller's controller outlives us; stop listening before it can notify.
    if (controllerConn_) disconnect(controllerConn_);
    if (qApp) qApp->removeEventFilter(this);
    // The editor goes first, while this object can still take its last signals.
    if (QWidget *ed = editor()) {
        ed->removeEventFilter(this);
        ed->disconnect(this);
    }
    // Box and the editor's sheet callback read this field's members, so they are deleted here
    // while those members still exist. The editor and the affixes are children of the box and go
    // with it.
    delete box_;
    box_ = nullptr;
    line_ = nullptr;
    plain_ = nullptr;
}

// The old connection is dropped first, or a replaced controller would go on driving the editor.
void AppTextField::attachController(AppTextController *c) {
    if (controllerConn_) disconnect(controllerConn_);
    controller_ = c;
    controllerConn_ = connect(c, &AppTextController::valueChanged, this, &AppTextField::onControllerChanged);
    pushControllerToEditor();
    if (c != own_) {
        // Like a value set by code: put it in form once the field has settled.
        QPointer<AppTextField> self(this);
        QPointer<AppTextController> expected(c);
        // The zero timer fires once control is back in the event loop, so a keyboard type or
        // grouping set right after construction already counts when the formatter is chosen. If
        // another controller was attached in the meantime, this run has nothing to do.
        QTimer::singleShot(0, this, [self, expected] {
            if (!self || self->controller_ != expected) return;
            self->formatControllerTextIfNeeded();
            self->pushControllerToEditor();
        });
    }
}

void AppTextField::setController(AppTextController *controller) {
    // Null switches back to the field's own controller, created on first need and then reused, so
    // the text it last held shows again.
    if (!controller) controller = own_ ? own_ : (own_ = new AppTextController({}, this));
    if (controller == controller_) return;
    attachController(controller);
}

QString AppTextField::text() const { return controller_ ? controller_->text() : QString(); }

// A maxLines_ of 0 counts as multi-line because it means no limit, and minLines_ above 1 asks for
// the multi-line editor even when maxLines_ is 1.
bool AppTextField::multiLine() const { return maxLines_ != 1 || minLines_ > 1; }

// After rebuildEditor exactly one of the two pointers is set. Setters such as setLabel use the
// result without a null check, so that has to stay true for as long as the field can be
// configured.
QWidget *AppTextField::editor() const {
    if (line_) return line_;
    return plain_;
}
QLineEdit *AppTextField::lineEdit() const { return line_; }
QPlainTextEdit *AppTextField::plainTextEdit() const { return plain_; }

void AppTextField::rebuildEditor() {
    const bool wantPlain = multiLine();
    // An editor of the right kind is kept along with its caret and undo history: going from 3 to 5
    // lines changes just the height, while going from 1 to 3 replaces the widget.
    if ((wantPlain && plain_) || (!wantPlain && line_)) return;
    // Has to be read before the old editor is deleted; the focus is handed to the new one at the
    // end.
    const bool hadFocus = editor() && editor()->hasFocus();
    delete line_;
    delete plain_;
    line_ = nullptr;
    plain_ = nullptr;
    if (wantPlain) {
        auto *pe = new BarePlainTextEdit(box_);
        pe->setFrameShape(QFrame::NoFrame);
        pe->setTabChangesFocus(true);
        pe->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        pe->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pe->document()->setDocumentMargin(2);
        pe->sheet = [this] {
            const ThemeData &t = AppTheme::of(this);
            QColor c = inputColor_.value_or(t.colors.onSurface);
            if (!isEnabled()) c = withOpacity(c, 0.38);
            return QStringLiteral("QPlainTextEdit{background:transparent;border:none;padding:0px;margin:0px;color:%1;"
                                  "selection-background-color:%2;selection-color:%3;}")
                .arg(css(c), css(t.colors.primary), css(t.colors.onPrimary));
        };
        // QPlainTextEdit reports changes made by code and by the user with the same signal, so
        // syncing_ tells them apart. The box is measured again in both cases because the number of
        // lines may have changed.
        connect(pe, &QPlainTextEdit::textChanged, this, [this] {
            if (!syncing_) onUserEdit();
            box_->updateGeometry();
            box_->relayout();
        });
        // last_ follows the caret just while the text is unchanged. If the text already differs,
        // the move belongs to an edit in progress, and last_ must keep the state before it for
        // onUserEdit to compare with.
        const auto caretMoved = [this] {
            if (!syncing_ && plain_ && plain_->toPlainText() == last_.text) last_ = editorValue();
        };
        connect(pe, &QPlainTextEdit::cursorPositionChanged, this, caretMoved);
        connect(pe, &QPlainTextEdit::selectionChanged, this, caretMoved);
        plain_ = pe;
    } else {
        auto *le = new BareLineEdit(box_);
        le->setFrame(false);
        le->setAlignment(Qt::AlignLeft | Qt::AlignVCenter); // the line start in either direction
        le->sheet = [this] {
            const ThemeData &t = AppTheme::of(this);
            QColor c = inputColor_.value_or(t.colors.onSurface);
            if (!isEnabled()) c = withOpacity(c, 0.38);
            return QStringLiteral("QLineEdit{background:transparent;border:none;padding:0px;margin:0px;color:%1;"
                                  "selection-background-color:%2;selection-color:%3;}")
                .arg(css(c), css(t.colors.primary), css(t.colors.onPrimary));
        };
        // textEdited is not emitted for setText, so unlike the multi-line editor this one needs no
        // syncing_ check.
        connect(le, &QLineEdit::textEdited, this, [this] { onUserEdit(); });
        connect(le, &QLineEdit::textChanged, box_, qOverload<>(&QWidget::update));
        const auto caretMoved = [this] {
            if (!syncing_ && line_ && line_->text() == last_.text) last_ = editorValue();
        };
        connect(le, &QLineEdit::cursorPositionChanged, this, caretMoved);
        connect(le, &QLineEdit::selectionChanged, this, caretMoved);
        // Return submits in the single-line editor; in the multi-line one it starts a new line.
        // action_ is read at the key press, so setTextInputAction has nothing to reconnect.
        connect(le, &QLineEdit::returnPressed, this, [this] {
            const QString t = text();
            emit submitted(t);
            if (action_ == AppTextInputAction::next) focusNextChild();
        });
        line_ = le;
    }
    QWidget *ed = editor();
    if (plain_) alignToDirection(plain_);
    ed->setObjectName(QStringLiteral("appTextFieldEditor"));
    // Installed before the stored direction is applied below, because eventFilter is what realigns
    // a multi-line text when the editor's direction changes.
    ed->installEventFilter(this);
    ed->show();
    setFocusProxy(ed);
    ed->setAccessibleName(label_);
    ed->setAccessibleDescription(hint_);
    // A new editor takes over the settings made so far.
    if (textDirection_) ed->setLayoutDirection(*textDirection_);
    setReadOnly(readOnly_);
    setKeyboardType(keyboardType_); // restyles too
    if (controller_) pushControllerToEditor();
    if (hadFocus) ed->setFocus();
}

// ---- digit rules ----------------------------------------------------------

bool AppTextField::shouldFormatAsPersianNumber() const {
    // An explicit setting wins both ways: false turns number formatting off even on a number
    // keyboard, true turns it on for plain text.
    if (formatAsPersianNumber_) return *formatAsPersianNumber_;
    return isNumberKeyboard(keyboardType_);
}

bool AppTextField::shouldConvertDigitsToEnglish() const {
    // digitFormatter asks for number formatting first, so this answer counts only when that is
    // off. Without an explicit setting, phone, email and obscured fields convert.
    if (convertDigitsToEnglish_) return *convertDigitsToEnglish_;
    if (keyboardType_ == AppKeyboardType::phone || keyboardType_ == AppKeyboardType::email) return true;
    return obscure_;
}

std::shared_ptr<const TextInputFormatter> AppTextField::digitFormatter() const {
    // Built anew on each call, so a changed keyboard type or grouping applies to the next edit
    // without any cache to clear.
    if (shouldFormatAsPersianNumber())
        return std::make_shared<PersianNumberInputFormatter>(hasDecimal(keyboardType_), hasSign(keyboardType_),
                                                             useGrouping_);
    if (shouldConvertDigitsToEnglish()) return std::make_shared<EnglishDigitsInputFormatter>();
    return nullptr;
}

TextEditValue AppTextField::formatForController(const TextEditValue &value) const {
    const auto f = digitFormatter();
    if (!f) return value;
    // Formatting against an empty old value treats the whole text as fresh input, which suits a
    // text set by code.
    return f->formatEditUpdate(TextEditValue{}, value);
}

void AppTextField::formatControllerTextIfNeeded() {
    if (!controller_ || controller_->text().isEmpty()) return;
    if (!digitFormatter()) return;
    const TextEditValue formatted = formatForController(controller_->value());
    // Text already in form is left alone, selection included.
    if (formatted.text == controller_->text()) return;
    // The flag makes onControllerChanged ignore the signal from this write. The editor is not
    // touched here; both callers follow up with pushControllerToEditor.
    syncing_ = true;
    controller_->setValue(formatted);
    syncing_ = false;
}

// ---- sync -----------------------------------------------------------------

void AppTextField::onControllerChanged() {
    if (syncing_) return;
    // Only a caller's controller is kept in form; the field's own one holds
    // what the user typed through the formatters already.
    if (controller_ != own_) formatControllerTextIfNeeded();
    pushControllerToEditor();
}

// The two editors report selections differently. The line editor gives the lower end first, and
// its selectionStart is -1 without a selection, hence the cursor position. The multi-line one
// gives anchor and caret, so selecting backwards from 5 to 2 yields start 5 and end 2.
TextEditValue AppTextField::editorValue() const {
    TextEditValue v;
    if (line_) {
        v.text = line_->text();
        if (line_->hasSelectedText()) {
            v.selectionStart = line_->selectionStart();
            v.selectionEnd = line_->selectionEnd();
        } else {
            v.selectionStart = v.selectionEnd = line_->cursorPosition();
        }
    } else if (plain_) {
        v.text = plain_->toPlainText();
        const QTextCursor c = plain_->textCursor();
        v.selectionStart = c.anchor();
        v.selectionEnd = c.position();
    }
    return v;
}

void AppTextField::setEditorValue(const TextEditValue &v) {
    syncing_ = true;
    const int n = static_cast<int>(v.text.size());
    // Positions may come from a longer text, so they are clamped: 5 in the text "12" becomes 2.
    const int a = std::clamp(v.selectionStart, 0, n), b = std::clamp(v.selectionEnd, 0, n);
    if (line_) {
        // Setting the text resets caret and undo history, so it is skipped when the text already
        // matches.
        if (line_->text() != v.text) line_->setText(v.text);
        if (a == b)
            line_->setCursorPosition(b);
        else
            line_->setSelection(a, b - a);
    } else if (plain_) {
        if (plain_->toPlainText() != v.text) plain_->setPlainText(v.text);
        QTextCursor c = plain_->textCursor();
        c.setPosition(a);
        c.setPosition(b, QTextCursor::KeepAnchor);
        plain_->setTextCursor(c);
    }
    // Read back from the editor rather than copied from v, so last_ holds the clamped positions,
    // and done while syncing_ still mutes the caret signals.
    last_ = editorValue();
    syncing_ = false;
    box_->update();
}

// Brings the controller's value into the editor. While the editor has focus and the texts match, a
// selection set by code is not applied; a different text always is, with its selection.
void AppTextField::pushControllerToEditor() {
    if (!controller_) return;
    const TextEditValue want = controller_->value();
    const TextEditValue have = editorValue();
    if (want.text == have.text) {
        // Only move the caret when the editor is not being typed into.
        if (!editor()->hasFocus() && want != have) setEditorValue(want);
        return;
    }
    setEditorValue(want);
}

// Runs one user edit through the caller's formatters in list order and the digit formatter last,
// each getting the state before the edit and the previous result. If a formatter caps the text at
// 4 characters, typing 5 after "1234" gives "1234" again: the editor is set back, the controller
// gets the text and caret, and changed is not emitted because the text equals the one before.
void AppTextField::onUserEdit() {
    const TextEditValue before = last_;
    const TextEditValue typed = editorValue();
    TextEditValue v = typed;
    for (const auto &f : formatters_)
        if (f) v = f->formatEditUpdate(before, v);
    if (const auto f = digitFormatter()) v = f->formatEditUpdate(before, v);
    if (v != typed) setEditorValue(v);
    last_ = editorValue();
    syncing_ = true;
    controller_->setValue(last_);
    syncing_ = false;
    box_->update();
    if (last_.text != before.text) emit changed(last_.text);
}

// ---- configuration --------------------------------------------------------

void AppTextField::setLabel(const QString &label) {
    label_ = label;
    labelView_->setText(label);
    labelView_->setVisible(!label.isEmpty());
    // The visible label is a separate widget, so the editor carries its text as the accessible
    // name for screen readers.
    editor()->setAccessibleName(label);
    updateGeometry();
}

void AppTextField::setHint(const QString &hint) {
    hint_ = hint;
    editor()->setAccessibleDescription(hint);
    box_->update();
}

void AppTextField::setHelperText(const QString &helper) {
    helper_ = helper;
    refreshBelow();
}

void AppTextField::setErrorText(const std::optional<QString> &error) {
    errorText_ = error;
    refreshBelow();
}

void AppTextField::setValidator(Validator validator) { validator_ = std::move(validator); }

std::optional<QString> AppTextField::validate() {
    validatorMessage_ = validator_ ? validator_(text()) : std::nullopt;
    // An empty message counts as valid. A real one stays visible while the user types, until the
    // next validate() or resetValidation().
    if (validatorMessage_ && validatorMessage_->isEmpty()) validatorMessage_.reset();
    refreshBelow();
    return validatorMessage_;
}

void AppTextField::resetValidation() {
    validatorMessage_.reset();
    refreshBelow();
}

std::optional<QString> AppTextField::shownError() const {
    // The validator's message covers the one from setErrorText: with "Required" and "Taken" both
    // set, "Required" shows, and resetValidation() brings "Taken" back.
    if (validatorMessage_) return validatorMessage_;
    if (errorText_ && !errorText_->isEmpty()) return errorText_;
    return std::nullopt;
}

bool AppTextField::isShowingHelper() const { return !shownError() && !helper_.isEmpty(); }

// Does not stop at the first failure, so every invalid field below root shows its message at once.
// root itself is not checked, and a null root counts as valid.
bool AppTextField::validateAll(QWidget *root) {
    if (!root) return true;
    bool ok = true;
    for (AppTextField *f : root->findChildren<AppTextField *>())
        if (f->validate()) ok = false;
    return ok;
}

void AppTextField::setKeyboardType(AppKeyboardType type) {
    keyboardType_ = type;
    if (line_) {
        line_->setInputMethodHints(type == AppKeyboardType::phone   ? Qt::ImhDialableCharactersOnly
                                   : type == AppKeyboardType::email ? Qt::ImhEmailCharactersOnly
                                   : type == AppKeyboardType::url   ? Qt::ImhUrlCharactersOnly
                                   : isNumberKeyboard(type)
                                       ? (hasDecimal(type) ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly)
                                       : Qt::ImhNone);
    }
    // The assignment above replaces the whole set of hints, so the sensitive-data bits of an
    // obscured field have to be put back. The restyle that follows is needed because number
    // keyboards use a different font.
    setObscureText(obscure_);
    refreshStyles();
}

void AppTextField::setTextInputAction(AppTextInputAction action) { action_ = action; }

void AppTextField::setObscureText(bool obscure) {
    obscure_ = obscure;
    if (line_) {
        line_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
        // Clears just the two bits this method owns, so the keyboard's hint survives switching
        // obscuring on and off. A multi-line editor has no echo mode; there the flag is stored and
        // takes effect when a line editor is built.
        Qt::InputMethodHints hints = line_->inputMethodHints() & ~(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        if (obscure) hints |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
        line_->setInputMethodHints(hints);
    }
}

void AppTextField::setMaxLines(int lines) {
    maxLines_ = lines;
    // The editor may be kept, but its height depends on the limits, so the box is measured and
    // laid out either way.
    rebuildEditor();
    box_->updateGeometry();
    box_->relayout();
}

void AppTextField::setMinLines(int lines) {
    minLines_ = lines;
    rebuildEditor();
    box_->updateGeometry();
    box_->relayout();
}

void AppTextField::setContentPadding(const QMargins &padding) {
    contentPadding_ = padding;
    box_->updateGeometry();
    box_->relayout();
}

void AppTextField::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (line_) line_->setReadOnly(readOnly);
    if (plain_) plain_->setReadOnly(readOnly);
}

void AppTextField::setTextDirection(Qt::LayoutDirection direction) {
    textDirection_ = direction;
    // Applies to the editor and the hint; the affixes keep following the field's own layout
    // direction.
    editor()->setLayoutDirection(direction);
    box_->update();
}

void AppTextField::setInputFont(const QFont &font) {
    inputFont_ = font;
    refreshStyles();
}

void AppTextField::setInputColor(const QColor &color) {
    inputColor_ = color;
    refreshStyles();
}

void AppTextField::setAutofocus(bool autofocus) {
    autofocus_ = autofocus;
    // A field not yet visible gets its focus later, from the Show case in eventFilter.
    if (autofocus && isVisible()) editor()->setFocus(Qt::OtherFocusReason);
}

void AppTextField::setInitialValue(const QString &text) {
    if (controller_ != own_) return; // a caller's controller holds the text
    TextEditValue v = TextEditValue::atEnd(text);
    // onControllerChanged does not format the field's own controller, so it happens here, by the
    // rules in force now. Set the keyboard type and grouping before the initial value.
    if (shouldFormatAsPersianNumber()) v = formatForController(v);
    own_->setValue(v);
}

void AppTextField::setInputFormatters(QList<std::shared_ptr<const TextInputFormatter>> formatters) {
    formatters_ = std::move(formatters);
}

void AppTextField::setFillColor(const std::optional<QColor> &color) {
    fillColor_ = color;
    box_->update();
}

void AppTextField::setFormatAsPersianNumber(std::optional<bool> on) {
    formatAsPersianNumber_ = on;
    refreshStyles();
}

void AppTextField::setConvertDigitsToEnglish(std::optional<bool> on) { convertDigitsToEnglish_ = on; }

// Counts from the next time digitFormatter runs; text already in the field is not regrouped.
void AppTextField::setUseGrouping(bool grouping) { useGrouping_ = grouping; }

void AppTextField::setPrefixIcon(AppIcon icon) {
    setPrefixWidget(icon == AppIcon::none ? nullptr : new AffixIcon(icon, this));
}

void AppTextField::setSuffixIcon(AppIcon icon) {
    setSuffixWidget(icon == AppIcon::none ? nullptr : new AffixIcon(icon, this));
}

void AppTextField::setPrefixWidget(QWidget *widget) {
    // The box takes over the new widget and the old one is deleted. deleteLater lets an affix be
    // replaced from within its own click handler, and passing the current widget again keeps it.
    if (prefix_ && prefix_ != widget) prefix_->deleteLater();
    prefix_ = widget;
    if (widget) widget->setParent(box_);
    // setParent hides a widget, and the relayout shows it again.
    box_->relayout();
}

void AppTextField::setSuffixWidget(QWidget *widget) {
    if (suffix_ && suffix_ != widget) suffix_->deleteLater();
    suffix_ = widget;
    if (widget) widget->setParent(box_);
    box_->relayout();
}

// ---- look -----------------------------------------------------------------

void AppTextField::refreshStyles() {
    // Setting fonts, palettes and style sheets sends change events that come back through
    // changeEvent; without this flag the restyle would start itself again.
    if (restyling_) return;
    restyling_ = true;
    const ThemeData &t = AppTheme::of(this);
    const TextStyle label = AppTypography::inputLabel(t, isEnabled());
    labelView_->setFont(label.font);
    QPalette lp = labelView_->palette();
    lp.setColor(QPalette::WindowText, label.color);
    labelView_->setPalette(lp);

    if (QWidget *ed = editor()) {
        const QFont &body = t.text.bodyMedium.font;
        // pixelSize is -1 for a font sized in points, so 14 stands in.
        const qreal px = body.pixelSize() > 0 ? body.pixelSize() : 14;
        QFont f = shouldFormatAsPersianNumber() ? AppTypography::figures(px, 400) : AppTypography::font(px, 400);
        if (inputFont_) f = *inputFont_;
        ed->setFont(f);
        // dynamic_cast because BareEditor is a template without Q_OBJECT, which qobject_cast
        // needs. Reasserting here also brings in a new input colour or enabled state.
        if (auto *le = dynamic_cast<BareLineEdit *>(ed)) le->reassert();
        if (auto *pe = dynamic_cast<BarePlainTextEdit *>(ed)) pe->reassert();
    }
    refreshBelow();
    // Comes after the font is set, since editorHeight measures the editor's font.
    box_->updateGeometry();
    box_->relayout();
    restyling_ = false;
}

void AppTextField::refreshBelow() {
    const ThemeData &t = AppTheme::of(this);
    const auto error = shownError();
    // One label serves both texts, so an error takes the helper's place, and the helper returns
    // once the error is gone.
    const QString text = error ? *error : helper_;
    belowView_->setText(text);
    belowView_->setVisible(!text.isEmpty());
    const qreal px = t.text.bodySmall.font.pixelSize() > 0 ? t.text.bodySmall.font.pixelSize() : 12;
    belowView_->setFont(AppTypography::font(px));
    QPalette p = belowView_->palette();
    QColor c = error ? t.colors.error : t.colors.onSurfaceVariant;
    if (!isEnabled()) c = withOpacity(c, 0.5);
    p.setColor(QPalette::WindowText, c);
    belowView_->setPalette(p);
    box_->update();
    updateGeometry();
}

QSize AppTextField::sizeHint() const {
    QSize s = box_->sizeHint();
    // isVisibleTo counts a label that would show with the field, so the hint is right before the
    // field itself is on screen.
    if (labelView_->isVisibleTo(this)) s.rheight() += labelView_->sizeHint().height();
    if (belowView_->isVisibleTo(this)) s.rheight() += belowView_->sizeHint().height();
    return s;
}

QSize AppTextField::minimumSizeHint() const {
    QSize s = sizeHint();
    s.setWidth(box_->minimumSizeHint().width());
    return s;
}

void AppTextField::followThemeScope() {
    QiroThemeTransitionScope *scope = QiroThemeTransitionScope::of(this);
    if (scope == themeScope_) return;
    // Detaches before themeScope_ is overwritten, as the old scope is needed for it. The check
    // above keeps repeated shows from attaching twice to one scope.
    DecoratedInputReadinessParticipant::instance().detach(themeScope_);
    themeScope_ = scope;
    DecoratedInputReadinessParticipant::instance().attach(scope);
}

void AppTextField::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    followThemeScope();
}

void AppTextField::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    switch (e->type()) {
    case QEvent::ParentChange: followThemeScope(); break;
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange: refreshStyles(); break;
    case QEvent::LayoutDirectionChange:
        if (textDirection_) editor()->setLayoutDirection(*textDirection_);
        break;
    default: break;
    }
}

// Watches the editor permanently and the whole application while the editor has focus. It returns
// false throughout, so no event is held back.
bool AppTextField::eventFilter(QObject *o, QEvent *e) {
    QWidget *ed = editor();
    if (o == ed) {
        switch (e->type()) {
        case QEvent::FocusIn:
            // A press anywhere else in the window takes the focus away.
            qApp->installEventFilter(this);
            box_->update();
            // Keep the field clear of the edges of the page that scrolls it.
            for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
                if (auto *area = qobject_cast<QScrollArea *>(p)) {
                    // ensureWidgetVisible takes one margin per axis, so the larger side is used:
                    // top 20 and bottom 80 keep 80 clear at both. Just the nearest scroll area is
                    // moved.
                    area->ensureWidgetVisible(this, std::max(scrollPadding_.left(), scrollPadding_.right()),
                                              std::max(scrollPadding_.top(), scrollPadding_.bottom()));
                    break;
                }
            }
            break;
        case QEvent::FocusOut:
            qApp->removeEventFilter(this);
            box_->update();
            break;
        case QEvent::LayoutDirectionChange:
            if (plain_) alignToDirection(plain_);
            break;
        case QEvent::Show:
            if (autofocus_ && !ed->hasFocus()) {
                QPointer<QWidget> target(ed);
                // Waits for the event loop so the focus is requested after the show has finished,
                // and target covers an editor replaced before then.
                QTimer::singleShot(0, ed, [target] {
                    if (target) target->setFocus(Qt::OtherFocusReason);
                });
            }
            break;
        default: break;
        }
        return false;
    }
    if (e->type() == QEvent::MouseButtonPress && o->isWidgetType() && ed && ed->hasFocus()) {
        auto *w = static_cast<QWidget *>(o);
        // The press may be reported to an ancestor first; judge by what lies under it.
        QWidget *hit = w->childAt(static_cast<QMouseEvent *>(e)->position().toPoint());
        if (!hit) hit = w;
        // A press on the field's own box or affixes keeps the focus, as does one in another window
        // such as a popup; elsewhere in this window it ends typing.
        if (hit->window() == window() && hit != this && !isAncestorOf(hit)) ed->clearFocus();
    }
    return false;
}

} // namespace qiro::app
