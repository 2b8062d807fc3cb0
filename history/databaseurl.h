#pragma once

#include <QString>

namespace qova::history {

// Where the history is, read from its URL:
//   sqlite:///home/bay1/.local/share/Qovaks/qova/history.db
//   postgresql://user:password@host:port/dbname   (postgres:// too)
//   postgresql://user@/dbname?host=/run/postgresql  (a local socket folder, as libpq has it)
// A few other query items (sslmode=require, application_name=bay1, connect_timeout=2) go to
// the server's client library, each value quoted by its connection-string rules; any other
// makes the URL invalid. connect_timeout is kMaxConnectSeconds unless the URL asks for less.
inline constexpr int kMaxConnectSeconds = 3;

struct DatabaseLocation {
    enum class Kind { Invalid, Sqlite, Postgresql };
    Kind kind = Kind::Invalid;
    QString path; // SQLite file
    QString host; // host name, address or socket folder; empty for the default socket
    int port = -1;
    QString user;
    QString password; // from the URL; else the settings, else ~/.pgpass
    QString database;
    QString options; // "key='value';key='value'", as Qt's driver takes them
    QString problem; // why the URL is not one, when Invalid
    // The URL without a password and with the host, port and user connected to, for
    // messages; for an invalid URL the text as typed, without a password.
    QString shown;
};

DatabaseLocation ParseDatabaseUrl(const QString &url);

// The embedded default: history.db in the user's data folder.
QString DefaultDatabaseUrl();

// The URL in force: QOVA_DATABASE when set, else the settings' one, else the default.
QString EffectiveDatabaseUrl(const QString &fromSettings);

} // namespace qova::history
