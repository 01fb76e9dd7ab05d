#include "platform/panel/PanelAccessible.h"

#include "platform/panel/Html.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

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
    return std::max(0, panel()->document()->characterCount() - 1);
}

QString TPanelAccessible::text(int startOffset, int endOffset) const
{
    const int count = characterCount();
    startOffset = std::clamp(startOffset, 0, count);
    endOffset = endOffset < 0 ? count : std::clamp(endOffset, startOffset, count);
    QTextCursor cursor(panel()->document());
    cursor.setPosition(startOffset);
    cursor.setPosition(endOffset, QTextCursor::KeepAnchor);
    return ReadableText(cursor.selectedText());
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
    setSelection(0, startIndex, endIndex);
    panel()->ensureCursorVisible();
}

QString TPanelAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // No text attributes are told: the whole text is one run.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
