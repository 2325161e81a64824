// glib and libsecret before Qt: gio's headers use names Qt defines as macros.
#include <libsecret/secret.h>

#include "auth/libsecret_credential_store.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

namespace qiro::agent {

namespace {

const SecretSchema *credentialSchema() {
    static const SecretSchema schema = {
        "org.qiro.PrintAgent.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

QString takeError(GError *&error) {
    QString message = error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return message;
}

bool sessionBusConfigured() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    // gio's fallback address; anything else could autolaunch a bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

bool busNameAnswers(GDBusConnection *bus, const char *method, const char *name) {
    GError *error = nullptr;
    GVariant *reply = nullptr;
    if (qstrcmp(method, "NameHasOwner") == 0) {
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        if (!reply) {
            g_clear_error(&error);
            return false;
        }
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }
    reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                        2000, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    bool found = false;
    GVariantIter *iter = nullptr;
    const gchar *entry = nullptr;
    g_variant_get(reply, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &entry)) {
        if (qstrcmp(entry, name) == 0) found = true;
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return found;
}

} // namespace

bool LibsecretCredentialStore::secretServiceAvailable() {
    if (!sessionBusConfigured()) return false;
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    const char *name = "org.freedesktop.secrets";
    const bool available =
        busNameAnswers(bus, "NameHasOwner", name) || busNameAnswers(bus, "ListActivatableNames", name);
    g_object_unref(bus);
    return available;
}

std::optional<QString> LibsecretCredentialStore::openEntry(const QString &service, const QString &account) {
    if (service.isEmpty() || account.isEmpty())
        return QStringLiteral("credential entry needs a service and an account");
    return std::nullopt;
}

OsCredentialResult LibsecretCredentialStore::readSecret(const QString &service, const QString &account) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError *error = nullptr;
    gchar *secret = secret_password_lookup_sync(credentialSchema(), nullptr, &error, "service", s.constData(),
                                                "account", a.constData(), nullptr);
    if (error) return OsCredentialResult::failed(takeError(error));
    if (!secret) return OsCredentialResult::noEntry();
    QString value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return OsCredentialResult::ok(std::move(value));
}

OsCredentialResult LibsecretCredentialStore::writeSecret(const QString &service, const QString &account,
                                                         const QString &secret) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const QByteArray label = QStringLiteral("Qiro print agent (%1)").arg(account).toUtf8();
    QByteArray value = secret.toUtf8();
    GError *error = nullptr;
    const gboolean stored =
        secret_password_store_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(),
                                   nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    value.fill('\0');
    if (error) return OsCredentialResult::failed(takeError(error));
    if (!stored) return OsCredentialResult::failed(QStringLiteral("the secret service did not store the secret"));
    return OsCredentialResult::ok();
}

OsCredentialResult LibsecretCredentialStore::deleteSecret(const QString &service, const QString &account) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed = secret_password_clear_sync(credentialSchema(), nullptr, &error, "service", s.constData(),
                                                        "account", a.constData(), nullptr);
    if (error) return OsCredentialResult::failed(takeError(error));
    return removed ? OsCredentialResult::ok() : OsCredentialResult::noEntry();
}

} // namespace qiro::agent
