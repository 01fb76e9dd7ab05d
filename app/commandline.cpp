#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include "main/main.h"

#include <cstdio>

#ifndef ORVELLIN_VERSION
#error "ORVELLIN_VERSION is the project's version; the build sets it"
#endif

namespace {

bool IsIpv4(const QString &text)
{
    // Dotted decimal only: the shorter and octal forms that some resolvers
    // take would leave a Host line that names something else.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.capturedView(i).toInt() > 255)
            return false;
    }
    return true;
}

bool IsDnsName(const QString &text)
{
    const QString name = text.endsWith(u'.') ? text.chopped(1) : text;
    if (name.isEmpty() || name.size() > 253)
        return false;
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    const QStringList labels = name.split(u'.');
    for (const QString &l : labels) {
        if (!label.match(l).hasMatch())
            return false;
    }
    // A last label of digits only would be a mistyped address.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return !digits.match(labels.last()).hasMatch();
}

// The text as it can be shown on one line of a terminal.
QString Printable(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

std::optional<QByteArray> ServerHostFromArgument(const QString &text)
{
    QString host = text;
    const bool bracketed = host.startsWith(u'[') && host.endsWith(u']');
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    if (host.contains(u':')) {
        // QHostAddress forgives spaces around the address; a zone
        // (fe80::1%eth0) has no plain spelling in a Host line.
        static const QRegularExpression characters(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f:.]+")));
        QHostAddress address;
        if (!characters.match(host).hasMatch() || !address.setAddress(host)
            || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return host.toLatin1();
    }
    if (bracketed)
        return std::nullopt;
    if (IsIpv4(host) || IsDnsName(host))
        return host.toLatin1();
    return std::nullopt;
}

TCommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("A small clock with a button that shows one web page.\n\n"
                       "Qt's own options work as well, among them -platform NAME (xcb, wayland, offscreen, "
                       "linuxfb, ...) and -display DISPLAY (X11)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("Fetch the page from port 80 of HOST, a host name or an IPv4 or IPv6 address (default: "
                       "the server= line of %1, else %2).")
            .arg(SettingsFile(), QString::fromLatin1(ServerHostName())),
        QStringLiteral("HOST"));
    // Left behind by a platform that does not use it (X11 takes it itself).
    QCommandLineOption display(QStringLiteral("display"), QString(), QStringLiteral("DISPLAY"));
    display.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({help, version, server, display});

    TCommandLine result;
    const auto error = [&result](const QString &message) {
        result.action = TCommandLine::Action::Error;
        result.text = Printable(message);
        return result;
    };
    if (!parser.parse(arguments))
        return error(parser.errorText() + QStringLiteral(" (see orvellin --help)"));
    if (!parser.positionalArguments().isEmpty())
        return error(
            QStringLiteral("unexpected argument '%1' (see orvellin --help)").arg(parser.positionalArguments().first()));
    if (parser.isSet(help)) {
        result.action = TCommandLine::Action::Help;
        result.text = parser.helpText();
        // Read before the application object exists, the help names the
        // program as it was called, as it does afterwards.
        if (!arguments.isEmpty())
            result.text.replace(QLatin1String("<executable_name>"), arguments.first());
        return result;
    }
    if (parser.isSet(version)) {
        result.action = TCommandLine::Action::Version;
        result.text = QStringLiteral("orvellin " ORVELLIN_VERSION "\n");
        return result;
    }
    const QStringList servers = parser.values(server);
    if (servers.size() > 1)
        return error(QStringLiteral("--server is given more than once"));
    if (!servers.isEmpty()) {
        result.server = ServerHostFromArgument(servers.first());
        if (!result.server)
            return error(QStringLiteral("--server wants a host name or an IP address, not '%1'").arg(servers.first()));
    }
    return result;
}

QString SettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/orvellin/orvellin.conf");
}

std::optional<QByteArray> ServerFromSettings()
{
    const QString file = SettingsFile();
    if (!QFileInfo::exists(file))
        return std::nullopt;
    const QSettings settings(file, QSettings::IniFormat);
    if (!settings.contains(QStringLiteral("server")))
        return std::nullopt;
    const QString value = settings.value(QStringLiteral("server")).toString();
    std::optional<QByteArray> host = ServerHostFromArgument(value);
    if (!host)
        std::fprintf(stderr, "orvellin: %s: server=%s is not a host name or an IP address; asking %s\n",
                     file.toLocal8Bit().constData(), Printable(value).toLocal8Bit().constData(),
                     ServerHostName().constData());
    return host;
}

namespace {

// Prints the help, the version or the error; the status the program ends
// with, or nothing when it runs.
std::optional<int> Answer(const TCommandLine &line)
{
    switch (line.action) {
    case TCommandLine::Action::Help:
    case TCommandLine::Action::Version: std::fputs(line.text.toLocal8Bit().constData(), stdout); return 0;
    case TCommandLine::Action::Error:
        std::fprintf(stderr, "orvellin: %s\n", line.text.toLocal8Bit().constData());
        return 2;
    case TCommandLine::Action::Run: break;
    }
    return std::nullopt;
}

// Qt's own options, which Qt takes out of the arguments on Linux (its
// application objects' and, on X11, its xcb platform's): those followed by
// a value, and those without one. Either may be written with two dashes.
constexpr const char *kQtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowicon",
    "icon",
    "qwindowtitle",
    "title",
    "session",
    "display",
    "name",
    "style",
    "stylesheet",
    "visual",
    "qmljsdebugger",
};
constexpr const char *kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// Whether the argument is one of those Qt options, as "-name", "--name" or
// (for the ones with a value) "-name=value".
bool IsQtOption(QStringView arg, const auto &names, bool withEquals)
{
    if (!arg.startsWith(u'-'))
        return false;
    arg = arg.sliced(arg.startsWith(u"--") ? 2 : 1);
    for (const char *name : names) {
        const QLatin1StringView n(name);
        if (arg == n || (withEquals && arg.startsWith(n) && arg.sliced(n.size()).startsWith(u'=')))
            return true;
    }
    return false;
}

} // namespace

std::optional<int> AnswerWithoutDisplay(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (i > 0 && IsQtOption(arg, kQtOptionsWithValue, false)) {
            ++i; // and its value
            continue;
        }
        if (i > 0 && (IsQtOption(arg, kQtOptionsWithValue, true) || IsQtOption(arg, kQtFlags, false)))
            continue;
        arguments.append(arg);
    }
    return Answer(ParseCommandLine(arguments));
}

std::optional<int> TakeCommandLine()
{
    const TCommandLine line = ParseCommandLine(QCoreApplication::arguments());
    if (const std::optional<int> status = Answer(line))
        return status;
    if (line.server)
        SetServerHostName(*line.server);
    else if (const std::optional<QByteArray> host = ServerFromSettings())
        SetServerHostName(*host);
    return std::nullopt;
}
