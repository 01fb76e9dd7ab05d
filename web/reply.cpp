#include "web/reply.h"

#include "platform/base/Strings.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kClosingTag[] = "</html>";
constexpr int kTagLength = sizeof(kClosingTag) - 1;

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Whether the tag starts at p (kTagLength bytes must be readable).
bool tagAt(const char *p)
{
    for (int i = 0; i < kTagLength; ++i) {
        if (lowerAscii(p[i]) != kClosingTag[i])
            return false;
    }
    return true;
}

} // namespace

void TReplyScan::Reset()
{
    *this = TReplyScan(m_limit);
}

QByteArrayView TReplyScan::Admit(QByteArrayView chunk, bool *firstDrop)
{
    *firstDrop = false;
    const qsizetype room = m_limit - m_kept;
    QByteArrayView kept = chunk;
    if (chunk.size() > room) {
        kept = chunk.first(room);
        *firstDrop = !m_dropping;
        m_dropping = true;
    }
    m_kept += kept.size();
    if (!m_bodySeen)
        followLines(kept);
    if (!m_tagSeen)
        findTag(chunk);
    return kept;
}

void TReplyScan::findTag(QByteArrayView chunk)
{
    if (chunk.isEmpty())
        return;
    const char *data = chunk.data();
    const qsizetype size = chunk.size();

    // A tag that began in an earlier chunk: search the carried tail together
    // with the first bytes of this one.
    char seam[2 * kTagLength];
    const int head = int(std::min<qsizetype>(size, kTagLength - 1));
    std::memcpy(seam, m_tail, size_t(m_tailSize));
    std::memcpy(seam + m_tailSize, data, size_t(head));
    const int seamSize = m_tailSize + head;
    for (int i = 0; i + kTagLength <= seamSize; ++i) {
        if (tagAt(seam + i)) {
            m_tagSeen = true;
            return;
        }
    }

    for (const char *p = data; (p = static_cast<const char *>(std::memchr(p, '<', size_t(data + size - p)))); ++p) {
        if (data + size - p < kTagLength)
            break;
        if (tagAt(p)) {
            m_tagSeen = true;
            return;
        }
    }

    // Carry the last (tag length - 1) bytes seen. A short chunk is all in
    // the seam, after the tail it continues.
    const char *from =
        size >= kTagLength - 1 ? data + size - (kTagLength - 1) : seam + std::max(0, seamSize - (kTagLength - 1));
    m_tailSize = size >= kTagLength - 1 ? kTagLength - 1 : std::min(seamSize, kTagLength - 1);
    std::memmove(m_tail, from, size_t(m_tailSize));
    for (int i = 0; i < m_tailSize; ++i)
        m_tail[i] = lowerAscii(m_tail[i]);
}

void TReplyScan::followLines(QByteArrayView chunk)
{
    for (const char c : chunk) {
        if (c == '\r' || c == '\n') {
            if (m_lineEnd != 0 && m_lineEnd != c) {
                m_lineEnd = 0; // the second half of CR LF or LF CR
                continue;
            }
            if (m_lineEmpty)
                m_headerEnded = true;
            m_lineEmpty = true;
            m_lineEnd = c;
            continue;
        }
        m_lineEnd = 0;
        if (m_headerEnded) {
            m_bodySeen = true;
            return;
        }
        m_lineEmpty = false;
    }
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
