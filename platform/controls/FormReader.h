#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A window's layout is a text file of nested objects:
//
//   object Form1: TForm1
//     Caption = 'The Marivane v1.0'
//     OnCreate = FormCreate
//     object img1: TImage
//       Left = 16
//     end
//   end
//
// Values are integers, decimals, 'quoted strings' ('' is a quote inside),
// True/False, bare identifiers (enumeration values, method names) and lists
// of strings in parentheses. Lines starting with # are comments.

struct TFormValue
{
    enum Kind { Integer, Decimal, String, Boolean, Identifier, StringList };
    Kind kind = Integer;
    qint64 integer = 0;
    double decimal = 0;
    bool boolean = false;
    QString text;
    QStringList list;

    static QString kindName(Kind kind);
};

struct TFormProperty
{
    QString name;
    TFormValue value;
    int line = 0;
};

struct TFormObject
{
    QString name;
    QString className;
    int line = 0;
    std::vector<TFormProperty> properties;
    std::vector<TFormObject> children;
};

struct TFormError
{
    int line = 0;
    QString message;
    QString toString() const;
};

// Reads one top-level object. On failure returns false and says what is wrong
// and on which line (1-based); `out` is then unspecified.
bool ReadFormDefinition(const QByteArray &text, TFormObject *out, TFormError *error);
