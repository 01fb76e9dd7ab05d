/*
 * Reads a layout text into a tree of objects in one pass over its lines, holding the objects not
 * yet closed on a stack. ReadFormDefinition sorts each line into blank or comment, object header,
 * 'end' or property, and hands what follows a property's first '=' to parseValue. That function
 * picks a parser by how the value looks. The parsers return false with a reason in `why`; the line
 * number is added only in ReadFormDefinition, which stops at the first error.
 */
#include "platform/controls/FormReader.h"

#include "platform/base/Strings.h"

#include <algorithm>
#include <vector>

QString TFormValue::kindName(Kind kind)
{
    switch (kind) {
    case Integer: return QStringLiteral("an integer");
    case Decimal: return QStringLiteral("a decimal number");
    case String: return QStringLiteral("a quoted string");
    case Boolean: return QStringLiteral("True or False");
    case Identifier: return QStringLiteral("a name");
    case StringList: return QStringLiteral("a list of strings");
    }
    // Reached only by a number outside the enumeration. Without a default case, compilers can warn
    // when a new kind has no phrase here.
    return {};
}

QString TFormError::toString() const
{
    // The line number goes in first, so a '%1' inside the message is left as it stands.
    return QStringLiteral("line %1: %2").arg(line).arg(message);
}

namespace {

// Plain character tests rather than regular expressions: reading the form
// is all the program does with text patterns, and the pattern engine would
// stay in memory for the life of the clock.
// A letter or '_', which may begin a name.
bool beginsName(QChar c)
{
    return TextUtil::IsAsciiLetter(c) || c == u'_';
}

bool isAsciiDigit(QChar c)
{
    // ASCII only: QChar's own isDigit would also accept the digits of other scripts.
    return c >= u'0' && c <= u'9';
}

bool isIdentifier(QStringView s)
{
    if (s.isEmpty() || !beginsName(s[0]))
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return beginsName(c) || isAsciiDigit(c); });
}

bool isPropertyPath(const QString &s)
{
    // Empty parts are kept by the split and refused by isIdentifier, so Font.Size passes while
    // Font..Size does not.
    const auto parts = QStringView(s).split(u'.');
    return std::all_of(parts.begin(), parts.end(), [](QStringView part) { return isIdentifier(part); });
}

// Optional sign, digits, and with `fraction` a point and more digits.
bool isNumber(const QString &s, bool fraction)
{
    qsizetype i = (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+')) ? 1 : 0;
    const qsizetype start = i;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    // At least one digit is required, so a lone sign or .5 is no number.
    if (i == start)
        return false;
    if (!fraction)
        return i == s.size();
    if (i == s.size() || s[i] != u'.')
        return false;
    const qsizetype point = ++i;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    // Digits must follow the point and reach the end: 1.50 passes, 1. and 1.5e3 do not.
    return i > point && i == s.size();
}

// Reads a quoted string starting at s[pos] == '\''; on success pos is just past
// the closing quote.
bool readQuoted(const QString &s, qsizetype &pos, QString *out)
{
    QString result;
    ++pos;
    while (pos < s.size()) {
        const QChar c = s[pos];
        if (c == u'\'') {
            // Two quotes in a row stand for one and do not close the string: 'it''s' reads as
            // it's.
            if (pos + 1 < s.size() && s[pos + 1] == u'\'') {
                result += u'\'';
                pos += 2;
                continue;
            }
            ++pos;
            *out = result;
            return true;
        }
        result += c;
        ++pos;
    }
    // The text ran out before a closing quote; `out` is left untouched.
    return false;
}

// A quoted string, alone.
bool parseString(const QString &s, TFormValue *value, QString *why)
{
    qsizetype pos = 0;
    if (!readQuoted(s, pos, &value->text)) {
        *why = QStringLiteral("the string is not closed");
        return false;
    }
    if (pos != s.size()) {
        *why = QStringLiteral("unexpected text after the string");
        return false;
    }
    value->kind = TFormValue::String;
    return true;
}

// A list of quoted strings in parentheses, separated by commas.
bool parseList(const QString &s, TFormValue *value, QString *why)
{
    value->kind = TFormValue::StringList;
    // Starts past the opening parenthesis, which parseValue has already seen.
    qsizetype pos = 1;
    // True at the start and after a comma, false after a string. This refuses two strings without
    // a comma between them, and two commas in a row.
    bool expectItem = true;
    while (true) {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
        if (pos >= s.size()) {
            *why = QStringLiteral("the list is not closed with ')'");
            return false;
        }
        // Accepted whether or not an item is expected, so () is an empty list and ('a',) holds one
        // string.
        if (s[pos] == u')') {
            if (pos + 1 != s.size()) {
                *why = QStringLiteral("unexpected text after the list");
                return false;
            }
            return true;
        }
        if (s[pos] == u',' && !expectItem) {
            expectItem = true;
            ++pos;
            continue;
        }
        if (s[pos] != u'\'' || !expectItem) {
            *why = QStringLiteral("a list holds quoted strings separated by commas");
            return false;
        }
        QString item;
        if (!readQuoted(s, pos, &item)) {
            *why = QStringLiteral("a string in the list is not closed");
            return false;
        }
        value->list << item;
        expectItem = false;
    }
}

// A whole number of 32 bits, or false when it is not one.
bool parseInteger(const QString &s, TFormValue *value, QString *why)
{
    // Parsed wider than 32 bits first, so that 3000000000 meets the range check instead of
    // wrapping.
    const std::optional<qlonglong> number = TextUtil::ParseLongLong(s);
    if (!number || *number < INT32_MIN || *number > INT32_MAX) {
        *why = QStringLiteral("the number %1 is out of range").arg(s);
        return false;
    }
    value->integer = *number;
    value->kind = TFormValue::Integer;
    return true;
}

bool parseValue(const QString &raw, TFormValue *value, QString *why)
{
    const QString s = raw.trimmed();
    if (s.isEmpty()) {
        *why = QStringLiteral("a value is missing after '='");
        return false;
    }
    if (s.startsWith(u'\''))
        return parseString(s, value, why);
    if (s.startsWith(u'('))
        return parseList(s, value, why);
    if (isNumber(s, false))
        return parseInteger(s, value, why);
    if (isNumber(s, true)) {
        value->kind = TFormValue::Decimal;
        value->decimal = s.toDouble();
        return true;
    }
    // Must come before the identifier test, which would accept these two words as names.
    if (s.compare(u"true", Qt::CaseInsensitive) == 0 || s.compare(u"false", Qt::CaseInsensitive) == 0) {
        value->kind = TFormValue::Boolean;
        value->boolean = s.compare(u"true", Qt::CaseInsensitive) == 0;
        return true;
    }
    if (isIdentifier(s)) {
        value->kind = TFormValue::Identifier;
        value->text = s;
        return true;
    }
    *why = QStringLiteral("cannot read the value '%1'").arg(s);
    return false;
}

} // namespace

bool ReadFormDefinition(const QByteArray &text, TFormObject *out, TFormError *error)
{
    const auto fail = [error](int line, const QString &message) {
        *error = {line, message};
        return false;
    };

    const QString source = QString::fromUtf8(text);
    QStringList lines = source.split(u'\n');
    // Left in, this empty piece would be counted as a line, and a missing 'end' would be reported
    // one line too far down.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast(); // the newline that ends the last line

    // Innermost object last. Each is held by value and moved into its parent only at its own
    // 'end', so no pointer into the tree is needed while it grows.
    std::vector<TFormObject> stack;
    // Stays true once a header is read; together with an empty stack it means the top-level object
    // is already closed.
    bool haveTop = false;
    int lineNo = 0;

    for (const QString &rawLine : lines) {
        ++lineNo;
        // Trimming removes the indentation, and also the CR of a CR LF line end.
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;

        // Tested before '=' is looked for, so a line such as "object = 3" is read as a faulty
        // header, not as a property.
        if (line.startsWith(QLatin1String("object "))) {
            if (haveTop && stack.empty())
                return fail(lineNo, QStringLiteral("only one top-level object is allowed"));
            const QString rest = line.mid(7);
            const qsizetype colon = rest.indexOf(u':');
            if (colon < 0)
                return fail(lineNo, QStringLiteral("expected 'object <name>: <class>'"));
            TFormObject object;
            object.name = rest.left(colon).trimmed();
            object.className = rest.mid(colon + 1).trimmed();
            object.line = lineNo;
            if (!isIdentifier(object.name) || !isIdentifier(object.className))
                return fail(lineNo, QStringLiteral("expected 'object <name>: <class>'"));
            stack.push_back(std::move(object));
            haveTop = true;
            continue;
        }

        if (line == QLatin1String("end")) {
            if (stack.empty())
                return fail(lineNo, QStringLiteral("'end' without an open object"));
            TFormObject done = std::move(stack.back());
            stack.pop_back();
            // The finished object is already off the stack, so back() is now its parent; with none
            // left, it was the top-level one.
            if (stack.empty())
                *out = std::move(done);
            else
                stack.back().children.push_back(std::move(done));
            continue;
        }

        // The first '=' divides the line; later ones belong to the value, as in Caption = 'a=b'.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return fail(lineNo, QStringLiteral("expected 'object', 'end' or '<property> = <value>'"));
        if (stack.empty())
            return fail(lineNo, QStringLiteral("a property outside any object"));
        TFormProperty property;
        property.name = line.left(eq).trimmed();
        property.line = lineNo;
        if (!isPropertyPath(property.name))
            return fail(lineNo, QStringLiteral("'%1' is not a property name").arg(property.name));
        QString why;
        if (!parseValue(line.mid(eq + 1), &property.value, &why))
            return fail(lineNo, why);
        // Kept in file order, and a repeated name is stored again rather than replaced.
        stack.back().properties.push_back(std::move(property));
    }

    // Names the innermost open object, though the 'end' left out may belong to one nested inside
    // it and closed by a later 'end'.
    if (!stack.empty())
        return fail(
            lineNo,
            QStringLiteral("object '%1' opened on line %2 has no 'end'").arg(stack.back().name).arg(stack.back().line));
    if (!haveTop)
        return fail(std::max(lineNo, 1), QStringLiteral("the definition holds no object"));
    return true;
}
