#include "platform/panel/PanelAccessible.h"

#include "platform/panel/Html.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

TPanelAccessible::TPanelAccessible(TIpHtmlPanel *panel) : QAccessibleWidget(panel, QAccessible::EditableText) {}

TIpHtmlPanel *TPanelAccessible::panel() const
{
    return static_cast<TIpHtmlPanel *>(widget());
}

void *TPanelAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TPanelAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString TPanelAccessible::ReadableText(QString text)
{
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0xFDD0: // a table's cell begins
        case 0xFDD1: // a table ends
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator: c = u'\n'; break;
        default: break;
        }
    }
    return text;
}

int TPanelAccessible::characterCount() const
{
    if (!m_window.isEmpty())
        return m_window.length;
    return std::max(0, panel()->document()->characterCount() - 1);
}

// The text around `offset` that a word, sentence, line or paragraph there
// lies in: its block and `around` blocks with text on each side, widened to begin
// and end after a line end that text follows (where every kind of
// boundary falls, and no run of spaces is cut). A reader's boundaries are
// found in that, not in a copy of the whole page: a reader asks at every
// move of the caret.
TPanelAccessible::Window TPanelAccessible::windowAround(int offset, int around) const
{
    const QTextDocument *document = panel()->document();
    const int count = characterCount();
    const auto spaceAt = [&](int pos) { return ReadableText(QString(document->characterAt(pos))).at(0).isSpace(); };
    QTextBlock first = document->findBlock(std::clamp(offset, 0, std::max(0, count - 1)));
    if (!first.isValid())
        return {0, count};
    // A table's frame mark lies between blocks: the block found for it
    // may begin after it.
    while (first.position() > offset && first.previous().isValid())
        first = first.previous();
    QTextBlock last = first;
    // The text before or after: the next block on each side that holds
    // any, and the empty ones between.
    const auto blank = [](const QTextBlock &b) { return b.text().trimmed().isEmpty(); };
    for (int i = 0; i < around && first.previous().isValid(); ++i) {
        first = first.previous();
        while (blank(first) && first.previous().isValid())
            first = first.previous();
    }
    for (int i = 0; i < around && last.next().isValid(); ++i) {
        last = last.next();
        while (blank(last) && last.next().isValid())
            last = last.next();
    }
    while (first.previous().isValid() && first.position() < count && spaceAt(first.position()))
        first = first.previous();
    int to = std::min(count, last.position() + last.length());
    while (to < count && spaceAt(to) && last.next().isValid()) {
        last = last.next();
        to = std::min(count, last.position() + last.length());
    }
    const int from = first.previous().isValid() ? std::min(first.position(), offset) : 0;
    to = std::max(to, std::min(count, offset));
    return {from, to - from};
}

template <typename Ask>
QString TPanelAccessible::inWindow(int offset, int around, int *startOffset, int *endOffset, Ask ask) const
{
    const int count = characterCount();
    if (offset == -2)
        offset = cursorPosition();
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    m_window = windowAround(offset, around);
    const int shift = m_window.from;
    const QString found = ask(offset - shift);
    m_window = {};
    if (*startOffset >= 0) {
        *startOffset += shift;
        *endOffset += shift;
    }
    return found;
}

QString TPanelAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                       int *endOffset) const
{
    if (type == QAccessible::NoBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
    // At the very end, the word or sentence there is the one the end
    // closes. (Qt's own search for it from the end does not come back.)
    const int count = characterCount();
    if (offset == count && count > 0 && (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary))
        offset = count - 1;
    return inWindow(offset, 0, startOffset, endOffset,
                    [&](int at) { return QAccessibleTextInterface::textAtOffset(at, type, startOffset, endOffset); });
}

QString TPanelAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                           int *endOffset) const
{
    if (type == QAccessible::NoBoundary)
        return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
    return inWindow(offset, 1, startOffset, endOffset, [&](int at) {
        return QAccessibleTextInterface::textBeforeOffset(at, type, startOffset, endOffset);
    });
}

QString TPanelAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                                          int *endOffset) const
{
    if (type == QAccessible::NoBoundary)
        return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
    return inWindow(offset, 1, startOffset, endOffset, [&](int at) {
        return QAccessibleTextInterface::textAfterOffset(at, type, startOffset, endOffset);
    });
}

// Read character by character from the document: a cursor's selection
// across table cells would be moved to whole cells by the engine.
QString TPanelAccessible::text(int startOffset, int endOffset) const
{
    const int count = characterCount();
    const int from = m_window.isEmpty() ? 0 : m_window.from;
    const int length = m_window.isEmpty() ? count : m_window.length;
    startOffset = std::clamp(startOffset, 0, length);
    endOffset = endOffset < 0 ? length : std::clamp(endOffset, startOffset, length);
    const QTextDocument *document = panel()->document();
    QString text(endOffset - startOffset, Qt::Uninitialized);
    for (int i = startOffset; i < endOffset; ++i)
        text[i - startOffset] = document->characterAt(from + i);
    return ReadableText(std::move(text));
}

void TPanelAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = panel()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
}

int TPanelAccessible::selectionCount() const
{
    return panel()->textCursor().hasSelection() ? 1 : 0;
}

void TPanelAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TPanelAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = panel()->textCursor();
    cursor.clearSelection();
    panel()->setTextCursor(cursor);
}

void TPanelAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int count = characterCount();
    QTextCursor cursor = panel()->textCursor();
    cursor.setPosition(std::clamp(startOffset, 0, count));
    cursor.setPosition(std::clamp(endOffset, 0, count), QTextCursor::KeepAnchor);
    panel()->setTextCursor(cursor);
}

int TPanelAccessible::cursorPosition() const
{
    return panel()->textCursor().position();
}

void TPanelAccessible::setCursorPosition(int position)
{
    QTextCursor cursor = panel()->textCursor();
    cursor.setPosition(std::clamp(position, 0, characterCount()));
    panel()->setTextCursor(cursor);
}

QRect TPanelAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset >= characterCount())
        return {};
    QTextCursor cursor(panel()->document());
    cursor.setPosition(offset);
    QRect box = panel()->cursorRect(cursor);
    // As wide as the character: to where the caret after it stands, on the
    // same line.
    cursor.setPosition(offset + 1);
    const QRect after = panel()->cursorRect(cursor);
    if (after.top() == box.top() && after.left() > box.left())
        box.setRight(after.left() - 1);
    box.moveTopLeft(panel()->viewport()->mapToGlobal(box.topLeft()));
    return box;
}

int TPanelAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint inside = panel()->viewport()->mapFromGlobal(point);
    if (!panel()->viewport()->rect().contains(inside))
        return -1;
    return panel()->cursorForPosition(inside).position();
}

void TPanelAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // Scrolls the substring into view; the caret and selection stay.
    const int count = characterCount();
    QTextCursor cursor(panel()->document());
    cursor.setPosition(std::clamp(endIndex, 0, count));
    const QRect end = panel()->cursorRect(cursor);
    cursor.setPosition(std::clamp(startIndex, 0, count));
    const QRect start = panel()->cursorRect(cursor);
    const QRect view = panel()->viewport()->rect();
    QScrollBar *bar = panel()->verticalScrollBar();
    if (start.top() < view.top() || end.bottom() > view.bottom())
        bar->setValue(bar->value() + start.top() - view.top());
}

QString TPanelAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // No text attributes are told: the whole text is one run.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
