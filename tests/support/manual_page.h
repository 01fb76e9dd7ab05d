#pragma once

// Pages as people read them: Debian's own HTML manuals where installed, and
// a generated page in a manual's proportions (headings, paragraphs with
// links and character references, lists, tables and preformatted examples)
// of any size.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QList>

#include <algorithm>

// Debian's manuals, as (name, path) pairs (bash-doc, sqlite3-doc, nodejs-doc).
inline const std::pair<const char *, const char *> kManuals[] = {
    {"bash_reference", "/usr/share/doc/bash-doc/bashref.html"},
    {"sqlite_c_interface", "/usr/share/doc/sqlite3/capi3ref.html"},
    {"sqlite_requirements", "/usr/share/doc/sqlite3/requirements.html"},
    {"sqlite_select", "/usr/share/doc/sqlite3/lang_select.html"},
    {"nodejs_all", "/usr/share/doc/nodejs/api/all.html"},
};

inline QByteArray ReadManual(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A manual-like page of about `size` bytes, in the proportions of Debian's
// 8 MiB Node.js manual (per megabyte about a thousand headings, two
// thousand paragraphs, 1,500 list items, 250 examples and 120 tables, links
// and character references throughout). Sections are numbered, so any two
// stretches of it differ.
inline QByteArray ManualLikePage(qsizetype size)
{
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>Manual</title>\n"
                      "<style>pre.example { background: #f0f0f0 } a.ref { color: #0044aa }</style>\n"
                      "</head><body>\n<h1>A long manual</h1>\n";
    page.reserve(size + 4096);
    for (int n = 1; page.size() < size - 1200; ++n) {
        const QByteArray s = QByteArray::number(n);
        page += "<h2><a name=\"s" + s + "\">" + s + " Section " + s
                + "</a></h2>\n"
                  "<p>This section describes the builtin number "
                + s
                + " and how the shell "
                  "expands its words &mdash; see <a class=\"ref\" href=\"#s"
                + s + "\">section " + s
                + "</a> for the details &amp; the exceptions, which <em>matter</em> when "
                  "<code>set -e</code> is in effect.</p>\n"
                  "<p>Each option changes one aspect of the command &lt;"
                + s
                + "&gt;; an option "
                  "that is not understood is an error, and the command returns a status "
                  "greater than zero. The <b>default</b> is to do nothing at all.</p>\n";
        if (n % 2 == 0)
            page += "<ul>\n<li>the first case, for files</li>\n<li>the second case, for "
                    "directories</li>\n<li>the third case &ndash; anything else</li>\n</ul>\n";
        if (n % 4 == 0)
            page += "<pre class=\"example\">$ example " + s
                    + " --all\nfirst line of output\n"
                      "second line of output\n</pre>\n";
        if (n % 8 == 0)
            page += "<table border=\"1\"><tr><th>Option</th><th>Meaning</th></tr>\n"
                    "<tr><td><code>-a</code></td><td>all of them</td></tr>\n"
                    "<tr><td><code>-n</code></td><td>none of them</td></tr></table>\n";
    }
    return page + "</body></html>\n";
}

// A page of ManualLikePage as pages of whole sections of at least `size`
// bytes, each with the page's head. Every section closes what it opens, so
// the text engine gives these one after the other the same as the page in
// one piece. In one piece the page's thousands of anchor names take the
// engine time quadratic in their number (it hashes a list of names by its
// type alone); in parts, linear.
inline QList<QByteArray> ManualLikePageInParts(const QByteArray &page, qsizetype size)
{
    const qsizetype bodyAt = page.indexOf("<body>");
    if (bodyAt < 0 || size < 1)
        return {page};
    const qsizetype body = bodyAt + 6;
    const QByteArray head = page.left(body);
    QList<QByteArray> parts;
    for (qsizetype from = body; from < page.size();) {
        qsizetype to = page.indexOf("<h2>", from + size);
        if (to < 0)
            to = page.size();
        parts.append(head + page.mid(from, to - from));
        from = to;
    }
    return parts;
}

// The words of a text in order: white space collapsed, zero-width spaces
// removed.
inline QString WordsOf(QString text)
{
    text.remove(QChar(0x200B));
    // Where tables begin and end, the engine's own marks.
    text.replace(QChar(0xFDD0), u' ');
    text.replace(QChar(0xFDD1), u' ');
    text.replace(QChar::LineSeparator, u' ');
    text.replace(QChar::ParagraphSeparator, u' ');
    return text.simplified();
}

// Where two texts first differ, with some of each around it; empty when
// they are equal.
inline QString FirstDifference(const QString &a, const QString &b)
{
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size())
        return {};
    const qsizetype from = std::max<qsizetype>(0, at - 60);
    return QStringLiteral("at %1 of %2 and %3:\n  %4\n  %5")
        .arg(at)
        .arg(a.size())
        .arg(b.size())
        .arg(a.mid(from, 140), b.mid(from, 140));
}
