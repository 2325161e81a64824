#pragma once

#include <QLocale>

#include "core/state/state_base.h"

namespace qiro::app {

// The app's locale: always Persian ("fa"). A state so that views read it the
// same way as all other app state.
class LocaleController : public StateBase {
public:
    explicit LocaleController(QObject *parent = nullptr);
    QLocale locale() const;
    QString languageCode() const;
};

} // namespace qiro::app
