/*
 * Turns the change signals of a form's fields into deferred calls of rebuildForDirtiness(), and
 * asks the user before changes are dropped. Signals go to a relay object that is a child of the
 * form, the relay calls markDirty(), and that queues the rebuild on the event loop. The mixin is
 * no QObject itself, so it guards against late calls by hand.
 */
#include "core/ui_presentation/form_dirtiness_mixin.h"

#include <QMetaMethod>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "core/ui_presentation/modal_host.h"

namespace qiro::app {
namespace {

// Receives the change signals of the form's fields, whatever their arguments.
class DirtyRelay : public QObject {
    Q_OBJECT
public:
    explicit DirtyRelay(QObject *parent) : QObject(parent) {}
    std::function<void()> onChange;

public slots:
    void trigger() {
        if (onChange) onChange();
    }
};

// Names are tried in order, so a field with both textChanged and valueChanged is followed by
// textChanged alone. methodCount() includes inherited signals.
QMetaMethod changeSignalOf(const QObject *field) {
    static const char *const names[] = {"textChanged", "valueChanged", "currentIndexChanged", "toggled", "changed"};
    const QMetaObject *meta = field->metaObject();
    for (const char *name : names) {
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (m.methodType() == QMetaMethod::Signal && m.name() == name) return m;
        }
    }
    return {};
}

} // namespace

FormDirtinessMixin::FormDirtinessMixin(QWidget *form) : form_(form) {
    auto *relay = new DirtyRelay(form);
    relay->setObjectName(QStringLiteral("qiroFormDirtyRelay"));
    relay->onChange = [this] { markDirty(); };
    relay_ = relay;
}

// The relay belongs to the form and can outlive the mixin, so its callback is cleared; the alive
// flag does the same for rebuilds still queued.
FormDirtinessMixin::~FormDirtinessMixin() {
    *alive_ = false;
    for (const auto &c : std::as_const(connections_))
        QObject::disconnect(c);
    if (auto *relay = static_cast<DirtyRelay *>(relay_.data())) relay->onChange = nullptr;
}

bool FormDirtinessMixin::isShown() const { return form_ && form_->isVisible(); }

void FormDirtinessMixin::attachDirtyListeners(const QList<QObject *> &fields) {
    if (!relay_) return;
    const QMetaMethod slot = relay_->metaObject()->method(relay_->metaObject()->indexOfSlot("trigger()"));
    for (QObject *field : fields) {
        // Attaching a field twice would schedule two rebuilds for each change.
        if (!field || connections_.contains(field)) continue;
        const QMetaMethod signal = changeSignalOf(field);
        if (!signal.isValid()) {
            qWarning("FormDirtinessMixin: %s has no change signal", field->metaObject()->className());
            continue;
        }
        connections_.insert(field, QObject::connect(field, signal, relay_.data(), slot));
    }
}

void FormDirtinessMixin::detachDirtyListeners(const QList<QObject *> &fields) {
    for (QObject *field : fields) {
        const auto it = connections_.find(field);
        if (it == connections_.end()) continue;
        QObject::disconnect(*it);
        connections_.erase(it);
    }
}

void FormDirtinessMixin::markDirty() {
    // Changes made before the form shows, such as filling in the starting values, schedule
    // nothing.
    if (!isShown()) return;
    ++scheduled_;
    QPointer<QWidget> form = form_;
    const std::shared_ptr<bool> alive = alive_;
    // After the current event: a field that changes while the form lays itself
    // out never rebuilds it in the middle. Each change schedules its own rebuild.
    QTimer::singleShot(0, form.data(), [this, form, alive] {
        // Tested first, because the next line already touches the mixin. The count drops even when
        // the form has been hidden since, so it does not stay high.
        if (!*alive) return;
        --scheduled_;
        if (form && form->isVisible()) rebuildForDirtiness();
    });
}

QCoro::Task<bool> confirmFormDiscardInHost(QWidget *context, QString message, QString title) {
    ModalHost *host = ModalHost::of(context);
    // A missing host and a failed dialog both give false, the same answer as choosing to go on
    // editing.
    if (!host) co_return false;
    ConfirmRequest request;
    request.title = std::move(title);
    request.message = std::move(message);
    request.confirmLabel = QStringLiteral("لغو تغییرات");
    request.cancelLabel = QStringLiteral("ادامه ویرایش");
    request.isDanger = true;
    bool answer = false;
    try {
        answer = co_await host->confirm(std::move(request));
    } catch (...) {
        answer = false;
    }
    co_return answer;
}

} // namespace qiro::app

#include "form_dirtiness_mixin.moc"
