#include "reply.h"

#include "Controls.h"

namespace {

constexpr char kClosingTag[] = "</html>";
constexpr qsizetype kTagLength = sizeof(kClosingTag) - 1;

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

void TReplyScan::Reset()
{
    m_kept = 0;
    m_dropping = false;
    m_tagSeen = false;
    m_tail.clear();
}

QByteArrayView TReplyScan::Admit(QByteArrayView chunk, bool *firstDrop)
{
    *firstDrop = false;
    // Once the page is complete, what the server sends on is not part of it:
    // a server that keeps sending cannot make the page megabytes longer.
    if (m_tagSeen)
        return {};
    const qsizetype room = Limit - m_kept;
    QByteArrayView kept = chunk;
    if (chunk.size() > room) {
        kept = chunk.first(room);
        *firstDrop = !m_dropping;
        m_dropping = true;
    }
    m_kept += kept.size();
    if (!kept.isEmpty())
        scan(kept);
    return kept;
}

void TReplyScan::scan(QByteArrayView chunk)
{
    if (m_tagSeen)
        return;
    // Search the tail of what came before plus the new chunk; only the last
    // (tag length - 1) bytes need to be carried to the next call.
    QByteArray window;
    window.reserve(m_tail.size() + chunk.size());
    window += m_tail;
    for (const char c : chunk)
        window += lowerAscii(c);
    if (window.contains(kClosingTag)) {
        m_tagSeen = true;
        return;
    }
    m_tail = window.right(kTagLength - 1);
}

void StripReplyHeader(TStrings &lines)
{
    while (lines.Count() > 1 && !lines[0].isEmpty())
        lines.Delete(0);
}

QByteArray PageRequest(const QByteArray &requestLine, const QByteArray &hostLine)
{
    return requestLine + "\r\n" + hostLine + "\r\n\r\n";
}
