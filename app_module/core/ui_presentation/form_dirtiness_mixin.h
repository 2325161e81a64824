#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace qiro::app {

// For forms that enable their save button only while something changed and
// ask before leaving with changes. The form keeps a snapshot of its starting
// values and computes its own isFormDirty(); the mixin makes it recompute
// after every change of its fields, once the current event is done.
//
//   class VenueForm : public QWidget, private FormDirtinessMixin {
//     VenueForm() : FormDirtinessMixin(this) { ...; attachDirtyListeners({name_, phone_}); }
//     void rebuildForDirtiness() override { save_->setEnabled(isFormDirty()); }
//   };
class FormDirtinessMixin {
public:
    explicit FormDirtinessMixin(QWidget *form);
    virtual ~FormDirtinessMixin();

    // Fields are line edits, text edits, spin boxes, combo boxes, check boxes or
    // app states: anything with a textChanged, valueChanged, currentIndexChanged,
    // toggled or changed signal.
    void attachDirtyListeners(const QList<QObject *> &fields);
    void detachDirtyListeners(const QList<QObject *> &fields);
    void markDirty();

    int scheduledRebuilds() const { return scheduled_; }

protected:
    virtual void rebuildForDirtiness() = 0;

private:
    bool isShown() const;

    QPointer<QWidget> form_;
    QPointer<QObject> relay_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QHash<QObject *, QMetaObject::Connection> connections_;
    int scheduled_ = 0;
};

// The discard question of forms, asked through the context's modal host (the
// sheets ask theirs with the dialog's confirmFormDiscard): true only when the user chose to drop the
// changes ("لغو تغییرات"); "ادامه ویرایش" or a tap beside it gives false.
QCoro::Task<bool> confirmFormDiscardInHost(QWidget *context, QString message, QString title);

} // namespace qiro::app
