#pragma once

// Writing markup that the text engine reads back as exactly what was meant:
// text and attribute values escaped where the engine would read markup or
// a reference, tags rebuilt from a name and attributes.

#include "platform/page/HtmlReading.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace TextUtil {

// Whether a name is plain enough to be written as an element's (`element`)
// or an attribute's name: lower-case letters, digits, '_', ':', '-' and '.',
// beginning with a letter (an element) or a letter, '_' or ':'.
bool IsPlainName(QStringView name, bool element);

// Where the character reference that begins at `at` ends (after its ';'),
// when the engine would read one there from what lies in `text`; -1 when
// the '&' stands for itself.
qsizetype ReferenceEnd(QStringView text, qsizetype at);

// The character a numeric reference (`&#65;`, `&#x41;`, up to its ';')
// stands for; nothing for a named one or a number past Unicode.
std::optional<char32_t> NumericReferenceValue(QStringView reference);

// Appends `text` so that the engine reads it as the page's text: '<', '>'
// and '"' as references, a '&' as written where it begins a reference (with
// `references`; else always as a reference).
void AppendText(QString &out, QStringView text, bool references = true);

// A start tag without its '>': its name and the attributes the engine
// would use, each value quoted anew.
QString TagText(QLatin1StringView name, const QList<THtmlAttribute> &attributes);

} // namespace TextUtil
