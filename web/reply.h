#pragma once

#include <QByteArray>

class TStrings;

// Follows one reply as its chunks arrive: keeps it within a size limit,
// notices the closing html tag in any letter case and wherever the chunk
// boundaries fall, and notices when a body has begun after the header, at a
// cost proportional to each chunk. Everything up to the limit is kept, also
// what arrives after the tag; beyond the limit, chunks are only searched for
// the tag, so a page whose tag comes late is still complete.
class TReplyScan
{
public:
    // How much of a reply the window keeps.
    static constexpr qsizetype Limit = qsizetype(8) * 1024 * 1024;

    TReplyScan() = default;
    // A scan with a limit of its own, e.g. one small enough for generated
    // replies to go past it.
    explicit TReplyScan(qsizetype limit) : m_limit(limit) {}

    void Reset();
    // The part of the chunk that still fits under the limit. `firstDrop` is
    // set on the one call that first has to drop bytes for the limit.
    QByteArrayView Admit(QByteArrayView chunk, bool *firstDrop);
    bool TagSeen() const { return m_tagSeen; }
    // Whether the kept reply has a body: a byte other than a line end after
    // the first empty line (line ends as a memo counts them).
    bool BodySeen() const { return m_bodySeen; }
    qsizetype Kept() const { return m_kept; }

private:
    void findTag(QByteArrayView chunk);
    void followLines(QByteArrayView chunk);

    qsizetype m_limit = Limit;
    qsizetype m_kept = 0;
    bool m_dropping = false;
    bool m_tagSeen = false;
    char m_tail[8] = {}; // the last bytes searched, lower-cased, for a tag split across chunks
    int m_tailSize = 0;
    // Header and body.
    bool m_bodySeen = false;
    bool m_headerEnded = false;
    bool m_lineEmpty = true;
    char m_lineEnd = 0; // the line end just seen, which the other kind completes
};

// Removes the status line and header fields from the top of a reply: deletes
// the first line until it is empty or only one line is left. The empty line
// that ends the header stays as the first line.
void StripReplyHeader(TStrings &lines);

// The request for the page: first line, CR LF, host line, CR LF, CR LF.
QByteArray PageRequest(const QByteArray &requestLine, const QByteArray &hostLine);
