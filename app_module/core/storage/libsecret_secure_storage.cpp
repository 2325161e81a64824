/*
 * Stores each secret as its own item in the desktop's Secret Service, found again by schema name
 * and one "key" attribute. The blocking libsecret calls run as jobs on a worker thread; each job
 * turns its result into a plain outcome, and the awaiting coroutine turns a failed outcome into an
 * exception. The availability check is separate and synchronous, and asks the session bus
 * directly.
 */
#include "core/storage/encrypted_file_secure_storage.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#include <cstring>
#include <unistd.h>

namespace qiro::app {

namespace {

// The static is built once, thread-safely, which matters as the jobs call this from worker
// threads. The schema name takes part in matching, so changing it would make the items already
// stored impossible to find.
const SecretSchema *schema() {
    static const SecretSchema s = [] {
        // Zeroes the whole struct; the null name after the last attribute is what ends the
        // attribute list.
        SecretSchema built{};
        built.name = "app.qiro.vendor.SecureStorage";
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0].name = "key";
        built.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return built;
    }();
    return &s;
}

// Carries a result out of a worker job. `ok` with no value means that the call worked but found
// nothing.
struct Outcome {
    bool ok = true;
    std::optional<QString> value;
    QString error;
};

// Takes ownership of the error: the message is copied before the error is freed. A null error
// gives a successful outcome.
Outcome fromError(GError *error) {
    Outcome o;
    if (error) {
        o.ok = false;
        o.error = QString::fromUtf8(error->message);
        g_error_free(error);
    }
    return o;
}

bool busConfigured() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    // The usual systemd socket path, tried when the variable is unset; for user id 1000 it is
    // /run/user/1000/bus.
    return QFileInfo::exists(QStringLiteral("/run/user/%1/bus").arg(::getuid()));
}

// Handles two reply shapes: NameHasOwner gives one boolean, any other method must take no
// arguments and return a list of names. A failed call or a timeout counts as not found.
bool nameListed(GDBusConnection *bus, const char *method, const char *name) {
    GError *error = nullptr;
    GVariant *reply = nullptr;
    bool found = false;
    if (std::strcmp(method, "NameHasOwner") == 0) {
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", method, g_variant_new("(s)", name),
                                            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        if (reply) {
            // "(b)" writes a gboolean, which is int-sized, so a C++ bool must not be passed in its
            // place.
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            found = owned;
        }
    } else {
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", method, nullptr, G_VARIANT_TYPE("(as)"),
                                            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        if (reply) {
            GVariantIter *iter = nullptr;
            const gchar *item = nullptr;
            g_variant_get(reply, "(as)", &iter);
            // "&s" borrows each string from the reply, so nothing is freed per item and the reply
            // must stay alive until the loop ends.
            while (g_variant_iter_loop(iter, "&s", &item)) {
                if (std::strcmp(item, name) == 0) found = true;
            }
            g_variant_iter_free(iter);
        }
    }
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
    return found;
}

} // namespace

// Blocks the caller, with up to 2 s for each bus query.
bool LibsecretSecureStorage::isAvailable() {
    if (!busConfigured()) return false;
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    const char *service = "org.freedesktop.secrets";
    // The first query finds a service already running, the second one that the bus can start on
    // demand. The second is skipped when the first succeeds.
    const bool available = nameListed(bus, "NameHasOwner", service) || nameListed(bus, "ListActivatableNames", service);
    g_object_unref(bus);
    return available;
}

QCoro::Task<std::optional<QString>> LibsecretSecureStorage::read(QString key) {
    // Each job is named first: GCC 12 destroys a capturing lambda temporary
    // inside a co_await expression twice.
    auto lookup = [key]() {
        GError *error = nullptr;
        // The attributes are name and value pairs ended by the last nullptr. The temporary UTF-8
        // bytes live until the full call returns.
        gchar *secret =
            secret_password_lookup_sync(schema(), nullptr, &error, "key", key.toUtf8().constData(), nullptr);
        Outcome o = fromError(error);
        // Null without an error means no such item, which leaves the value empty and is not a
        // failure.
        if (secret) {
            o.value = QString::fromUtf8(secret);
            // libsecret's own free function wipes the memory as well, which a plain g_free would
            // not do.
            secret_password_free(secret);
        }
        return o;
    };
    const Outcome outcome = co_await QtConcurrent::run(lookup);
    if (!outcome.ok) throw SecureStorageError("Secret Service read failed: " + outcome.error.toStdString());
    co_return outcome.value;
}

QCoro::Task<void> LibsecretSecureStorage::write(QString key, QString value) {
    // Captures copies, as the job runs on another thread.
    auto store = [key, value]() {
        GError *error = nullptr;
        const QByteArray label = ("Qiro " + key).toUtf8();
        // An item with the same attributes is replaced, so writing a key twice leaves one entry.
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.toUtf8().constData(),
                                   nullptr, &error, "key", key.toUtf8().constData(), nullptr);
        return fromError(error);
    };
    const Outcome outcome = co_await QtConcurrent::run(store);
    if (!outcome.ok) throw SecureStorageError("Secret Service write failed: " + outcome.error.toStdString());
}

QCoro::Task<void> LibsecretSecureStorage::remove(QString key) {
    auto clear = [key]() {
        GError *error = nullptr;
        // The boolean result is ignored because it is also false when nothing matched; only a set
        // error fails, so removing an absent key succeeds.
        secret_password_clear_sync(schema(), nullptr, &error, "key", key.toUtf8().constData(), nullptr);
        return fromError(error);
    };
    const Outcome outcome = co_await QtConcurrent::run(clear);
    if (!outcome.ok) throw SecureStorageError("Secret Service delete failed: " + outcome.error.toStdString());
}

} // namespace qiro::app
