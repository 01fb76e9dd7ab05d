// A reply cut into chunks at places the input chooses, through the receive
// path (size limit, tag search, line handling), the header strip and the
// HTML document. The tag search is checked against a plain search of the
// whole reply.
#include "Controls.h"
#include "Html.h"
#include "Streams.h"
#include "web/reply.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte seeds the chunk sizes; the rest is the reply.
    unsigned seed = data[0];
    const QByteArrayView reply(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TReplyScan scan;
    TStrings lines;
    qsizetype at = 0;
    qsizetype keptBytes = 0;
    while (at < reply.size()) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype n = std::min<qsizetype>(reply.size() - at, 1 + (seed >> 16) % 64);
        bool drop = false;
        const QByteArrayView kept = scan.Admit(reply.sliced(at, n), &drop);
        lines.AppendStream(kept);
        // What is kept is always a prefix of the reply.
        if (kept.data() != reply.data() + at && !kept.isEmpty())
            std::abort();
        keptBytes += kept.size();
        at += n;
    }

    if (scan.TagSeen() != reply.toByteArray().toLower().contains("</html>"))
        std::abort();

    // The lines hold the bytes as received, without their line breaks.
    QByteArray joined;
    for (int i = 0; i < lines.Count(); ++i)
        joined += lines[i];
    QByteArray plain = reply.first(keptBytes).toByteArray();
    plain.replace('\r', "").replace('\n', "");
    if (joined != plain)
        std::abort();

    StripReplyHeader(lines);
    TMemoryStream stream;
    lines.SaveToStream(stream);
    stream.Seek(0, TMemoryStream::soBeginning);
    TIpHtml document;
    document.LoadFromStream(stream);
    document.setTextWidth(240);
    (void)document.size();
    return 0;
}
