#pragma once

// A numbered list that goes on from one piece of a page into the next is
// two lists in the document until its items are moved into the first.

class QTextDocument;

// Joins each list of `page`, from block `fromBlock` on, whose item the
// shaper marked as going on (kContinuedListItem) to its part before: the
// nearest list before it at the same indent, where it has the same style
// and the two hold at most `mostItems` items, so that its numbers go on.
// The marks are cleared. A page can set the same mark on its own items: at
// most 8 lists are looked for in one call, each at most 4,096 blocks back.
// Returns how many were joined.
int JoinContinuedLists(QTextDocument &page, int fromBlock, int mostItems);
