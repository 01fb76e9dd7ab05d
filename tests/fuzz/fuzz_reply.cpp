// A reply cut into chunks at places the input chooses, through the receive
// path (size limit, tag search, body notice, line handling), the header
// strip and the HTML document. The tag search is checked against a plain
// search of the whole reply, the body notice against the kept lines, and
// the page grown in small pieces against the same page at once.
//
// The scan here keeps far less than the window's reply limit, and this
// target's inputs may be a little longer than that, so that the
// fuzzer reaches the limit, a tag beyond it, the nesting cut and the cut of
// long runs. libFuzzer would otherwise not try inputs much longer than its
// seeds. The defaults below go before the command line's own flags, which
// win.
#include "support/document_reading.h"

#include "platform/panel/Html.h"
#include "platform/page/Page.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"
#include "platform/base/TextDecoding.h"
#include "web/reply.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextDocument>

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The first byte of an input seeds the chunk sizes; the rest is the reply.
// The scan's limit is above the length of a paragraph that the document
// splits, so that path is reached too.
constexpr qsizetype kLimit = 24576;
constexpr qsizetype kMaxInput = 1 + kLimit + 4096;
// The longest page whose words are compared with the engine's own reading.
constexpr qsizetype kEngineReads = 16384;

// Qt's complaints about what it parses (unknown colours and the like) are
// expected for hostile pages; printing them would slow the fuzzer down.
void quietWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        fprintf(stderr, "%s\n", qPrintable(message));
        if (type == QtFatalMsg)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static std::vector<std::string> defaults = {"-max_len=" + std::to_string(kMaxInput)};
#ifdef ORVELLIN_FUZZ_REPLY_DICT
    if (QFile::exists(QStringLiteral(ORVELLIN_FUZZ_REPLY_DICT)))
        defaults.push_back(std::string("-dict=") + ORVELLIN_FUZZ_REPLY_DICT);
#endif
    static std::vector<char *> args;
    args.push_back((*argv)[0]);
    for (auto &flag : defaults)
        args.push_back(flag.data());
    for (int i = 1; i < *argc; ++i)
        args.push_back((*argv)[i]);
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietWarnings);
    static QGuiApplication app(*argc, *argv);

    // Fontconfig's configuration and the main thread's FreeType library are
    // made once, on the first font, and kept for the life of the process:
    // made here, outside what the leak checks count.
    __lsan_disable();
    (void)QFontDatabase::families();
    {
        QTextDocument warmUp;
        warmUp.setPlainText(QStringLiteral("x"));
        (void)warmUp.size();
    }
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned seed = data[0];
    const QByteArrayView reply(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TReplyScan scan(kLimit);
    TStrings lines;
    qsizetype at = 0;
    qsizetype keptBytes = 0;
    int drops = 0;
    while (at < reply.size()) {
        seed = seed * 1103515245u + 12345u;
        // Mostly small chunks, sometimes one as large as a socket read.
        const qsizetype most = (seed >> 28) == 0 ? 8192 : 64;
        const qsizetype n = std::min<qsizetype>(reply.size() - at, 1 + (seed >> 12) % most);
        bool drop = false;
        const QByteArrayView kept = scan.Admit(reply.sliced(at, n), &drop);
        drops += drop;
        lines.AppendStream(kept);
        // What is kept is always a prefix of the chunk.
        if (kept.data() != reply.data() + at && !kept.isEmpty())
            std::abort();
        keptBytes += kept.size();
        at += n;
    }

    // Everything up to the limit is kept, nothing beyond it, and the first
    // chunk that goes past it says so once.
    if (keptBytes != std::min(reply.size(), kLimit) || scan.Kept() != keptBytes)
        std::abort();
    if (drops != (reply.size() > kLimit ? 1 : 0))
        std::abort();

    // The tag is found anywhere in the reply, also beyond the limit.
    if (scan.TagSeen() != reply.toByteArray().toLower().contains("</html>"))
        std::abort();

    // The lines hold the kept bytes as received, without their line breaks.
    QByteArray joined;
    for (int i = 0; i < lines.Count(); ++i)
        joined += lines[i];
    QByteArray plain = reply.first(keptBytes).toByteArray();
    plain.replace('\r', "").replace('\n', "");
    if (joined != plain)
        std::abort();

    // A body has begun exactly when the lines have an empty line with a
    // line of text after it.
    bool empty = false;
    bool textAfter = false;
    for (int i = 0; i < lines.Count() && !textAfter; ++i) {
        const bool isEmpty = lines[i].isEmpty();
        textAfter = empty && !isEmpty;
        empty = empty || isEmpty;
    }
    if (scan.BodySeen() != textAfter)
        std::abort();

    StripReplyHeader(lines);
    TMemoryStream stream;
    lines.SaveToStream(stream);
    stream.Seek(0, TMemoryStream::soBeginning);
    TIpHtml document;
    document.LoadFromStream(stream);
    document.AddRest();
    document.setTextWidth(240);
    (void)document.size();

    // In pieces of a few characters, the page has the same text in the same
    // look as at once: nothing lost, repeated or moved, and what the body
    // gives carried into every piece. (That the blocks match one by one,
    // with list numbers, columns and margins, is checked on real pages: on
    // arbitrary markup the engine makes blocks of its own around what it
    // cannot place, such as empty paragraphs and tables.)
    stream.Seek(0, TMemoryStream::soBeginning);
    const QByteArray body = stream.ReadToEnd();
    TPageBounds small;
    small.PieceSize = 48;
    TPageBounds whole;
    whole.PieceSize = 1 << 28;
    TIpHtml inPieces;
    inPieces.SetPageBounds(small);
    inPieces.LoadFromBytes(body);
    inPieces.AddRest();
    TIpHtml atOnce;
    atOnce.SetPageBounds(whole);
    atOnce.LoadFromBytes(body);
    atOnce.AddRest();
    // A table that goes on counts again in each piece it is in, so small
    // pieces reach the bound on tables sooner, and leave out tables that
    // the page at once keeps: such a page is not compared.
    const QString page = DecodeHtml(body);
    const TShapedPage shapedSmall = ShapePage(page, small);
    const bool tablesBounded = shapedSmall.Html.count(QLatin1StringView("<table")) >= small.MaxTables;
    const QString difference =
        tablesBounded ? QString() : FirstDifference(ReadStream(inPieces, false), ReadStream(atOnce, false));
    if (!difference.isEmpty() || PageBackground(inPieces) != PageBackground(atOnce)) {
        fprintf(stderr, "the page in pieces differs: %s\n", qPrintable(difference));
        std::abort();
    }

    // No word lost: every word the engine shows when it reads the reply's
    // page as it came, the panel shows too (it may show more). The
    // engine's reading is parsed and never laid out (layout is where most
    // of a hostile page's cost lies), and only of a page it parses in a
    // moment: up to kEngineReads characters, nested at most as deep as the
    // panel writes (TPageBounds::MaxNesting), no cell spanning more than
    // the panel lets it, style sheets that the panel keeps (rules times
    // elements within its bound). Past those, parsing alone took 1.2 to
    // 3.8 s in Release for pages of 10 to 16 KB (nested 125 to 337 deep,
    // rows of cells spanning 8,000 columns, 1,000 style rules); within
    // them, about 2 ms.
    const PageCost cost = page.size() <= kEngineReads ? MeasurePage(page) : PageCost{};
    if (page.size() <= kEngineReads && cost.depth <= whole.MaxNesting && cost.span <= whole.MaxSpan
        && !shapedSmall.StylesDropped) {
        QTextDocument engine;
        engine.setHtml(AsTheShaperMeansIt(page));
        const QStringList missing = MissingWords(ShownWords(atOnce), ShownWords(engine));
        if (!missing.isEmpty()) {
            fprintf(stderr, "words the engine shows are not shown: %s\n", qPrintable(missing.mid(0, 20).join(u' ')));
            std::abort();
        }
    }

    // The main thread's font cache lasts until the thread ends, and Qt's
    // holder for it is gone before the application object: released here at
    // exit (registered once it exists, so it runs first), so that the leak
    // check at exit reports only what is really lost.
    static const bool releaseAtExit = [] { return std::atexit(QFont::cleanup) == 0; }();
    (void)releaseAtExit;
    return 0;
}
