/*
 * Walks the blocks from `fromBlock` to the end and, at a marked one, moves its whole list into the
 * nearest earlier list at the same indent.
 */
#include "platform/panel/ContinuedLists.h"

#include "platform/page/Page.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

// A piece joins at most as many lists as it can open again: a page that
// sets the mark on its own items costs no more than that.
int JoinContinuedLists(QTextDocument &page, int fromBlock, int mostItems)
{
    constexpr int kMostJoins = 8;
    constexpr int kLongestLook = 4096;
    int joins = 0;
    int joined = 0;
    for (QTextBlock block = page.findBlockByNumber(std::max(0, fromBlock)); block.isValid(); block = block.next()) {
        if (block.userState() != kContinuedListItem)
            continue;
        // Cleared before the tests below, so a list left unjoined is not tried again.
        block.setUserState(-1);
        QTextList *list = block.textList();
        if (!list || joins >= kMostJoins)
            continue;
        // Counts searches, not successes: a list that finds no match uses up the limit too.
        ++joins;
        const int indent = list->format().indent();
        QTextList *before = nullptr;
        int looked = 0;
        for (QTextBlock b = block.previous(); b.isValid() && !before && looked < kLongestLook;
             b = b.previous(), ++looked) {
            if (b.textList() && b.textList() != list && b.textList()->format().indent() == indent)
                before = b.textList();
        }
        // With `mostItems` 100, lists of 60 and 40 join; 60 and 41 stay apart.
        if (!before || before->format().style() != list->format().style()
            || before->count() + list->count() > mostItems)
            continue;
        // Collected first, as add() takes each item out of `list` and would shift its indexes
        // mid-loop.
        QList<QTextBlock> items;
        for (int i = 0; i < list->count(); ++i)
            items.append(list->item(i));
        for (const QTextBlock &item : items)
            before->add(item);
        ++joined;
    }
    return joined;
}
