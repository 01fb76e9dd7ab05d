#pragma once

#include <QAccessibleWidget>

class TIpHtmlPanel;

// What a screen reader is told of the page panel: a read-only text, read
// line by line. The text engine keeps a table's frame marks in the text
// (U+FDD0 before each cell, U+FDD1 after the table: characters no reader
// should meet); here each is a line end, so that each cell reads as a line
// of its own. They are one character for one, so an offset into the text a
// reader is given is the same offset into the page: the caret, selections
// and character boxes a reader asks for stay where the text says.
class TPanelAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TPanelAccessible(TIpHtmlPanel *panel);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    // The whole text, as a reader reads it.
    static QString ReadableText(QString text);

    using QAccessibleWidget::text; // the name, description, ...

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override;

private:
    // A stretch of the text that text() and characterCount() stand for
    // while a boundary is looked for in it; empty: the whole text.
    struct Window
    {
        int from = 0;
        int length = -1;
        bool isEmpty() const { return length < 0; }
    };

    TIpHtmlPanel *panel() const;
    Window windowAround(int offset, int around) const;
    template <typename Ask> QString inWindow(int offset, int around, int *startOffset, int *endOffset, Ask ask) const;

    mutable Window m_window;
};
