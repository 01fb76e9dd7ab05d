#pragma once

// The program's own command line: --help, --version and --server HOST. Qt's
// options have been taken out of the arguments before these see them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A host as --server takes it: a DNS name, an IPv4 address in dotted
// decimal, or an IPv6 address with or without brackets. Returns the name or
// address to connect to (an IPv6 address without its brackets), or nothing
// when the text is none of these.
std::optional<QByteArray> ServerHostFromArgument(const QString &text);

struct TCommandLine
{
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::optional<QByteArray> server; // set when --server was given
    QString text;                     // the help, the version line or the error
};

TCommandLine ParseCommandLine(const QStringList &arguments);

// Where the user's settings are: $XDG_CONFIG_HOME/orvellin/orvellin.conf.
QString SettingsFile();

// The server named by the settings file's server= line, if there is a
// usable one. A value that is no host is one line on standard error.
std::optional<QByteArray> ServerFromSettings();

// Answers --help, --version and a bad command line from the raw arguments
// (Qt's own options set aside), before any display is opened, so that they
// work without one and never depend on it: prints what TakeCommandLine
// would and returns its status. Returns nothing where the program goes on.
std::optional<int> AnswerWithoutDisplay(int argc, char **argv);

// Reads the application's arguments. Prints the help or the version and
// returns 0, prints a one-line error and returns 2, or takes the server
// (from --server, else from the settings file) and returns nothing, for the
// program to go on.
std::optional<int> TakeCommandLine();
