#pragma once

#include <QByteArray>

class TStrings;

// Follows one reply as its chunks arrive: keeps it within a size limit and
// notices the closing html tag, in any letter case and wherever the chunk
// boundaries fall, at a cost proportional to each chunk. The reply ends with
// the chunk that completes the page; later chunks are not kept.
class TReplyScan
{
public:
    static constexpr qsizetype Limit = qsizetype(8) * 1024 * 1024;

    void Reset();
    // The part of the chunk that still fits under the limit (nothing once
    // the tag has been seen). `firstDrop` is set on the one call that first
    // has to drop bytes for the limit.
    QByteArrayView Admit(QByteArrayView chunk, bool *firstDrop);
    bool TagSeen() const { return m_tagSeen; }
    qsizetype Kept() const { return m_kept; }

private:
    void scan(QByteArrayView chunk);

    qsizetype m_kept = 0;
    bool m_dropping = false;
    bool m_tagSeen = false;
    QByteArray m_tail; // the last bytes kept, lower-cased, for a tag split across chunks
};

// Removes the status line and header fields from the top of a reply: deletes
// the first line until it is empty or only one line is left. The empty line
// that ends the header stays as the first line.
void StripReplyHeader(TStrings &lines);

// The request for the page: first line, CR LF, host line, CR LF, CR LF.
QByteArray PageRequest(const QByteArray &requestLine, const QByteArray &hostLine);
