#include "main/main.h"

#include "platform/base/Streams.h"

#include <QLoggingCategory>
#include <QScopeGuard>

// The connection log's lines at debug level (QT_LOGGING_RULES=
// "orvellin.web.debug=true"); a fetch that ends without a page, and why, as
// a warning.
Q_LOGGING_CATEGORY(lcWeb, "orvellin.web", QtWarningMsg)

namespace {
constexpr char kReplyLimitNotice[] = "Reply larger than 8 MiB: the rest is dropped";
} // namespace

void TForm1::logline(QByteArrayView line)
{
    repmemo->Append(line);
    qCDebug(lcWeb).noquote() << QString::fromUtf8(line);
}

void TForm1::WebbuttonClick(QObject *)
{
    gotoweb();
}

void TForm1::gotoweb()
{
    // A tap during a fetch's first wait runs a whole second fetch nested
    // inside it; one more level would let a flood of taps or key presses
    // nest fetches until the stack runs out. Beyond the bound a tap is
    // ignored, as on a busy button.
    if (FFetchDepth >= kMaxFetchDepth) {
        qCDebug(lcWeb).noquote() << QStringLiteral("Web tapped while %1 fetches run: ignored").arg(FFetchDepth);
        return;
    }
    ++FFetchDepth;
    const auto leave = qScopeGuard([this] { --FFetchDepth; });

    logline("======= OPEN HOST DLG ========");
    const qint32 tapped = FTicks;
    const int pagesBefore = FPagesShown;
    FFailure.clear();
    // The buffer holds this fetch's reply alone, so neither the tag search nor
    // the header strip can be misled by what an earlier fetch left behind.
    Memo1->Clear();
    FReply.Reset();

    const auto port = static_cast<quint16>(FHostParams[1].toInt());
    const bool accepted = Sock1->Connect(QString::fromLatin1(FHostParams[0]), port);
    // The ticks count from the end of the name lookup, which Connect waits
    // for: however slow the resolver, the connection gets its three ticks
    // before the request is due.
    if (accepted)
        logline("Connect command accepted");

    // The Web button stays usable during this wait: a second tap runs a
    // whole nested fetch from here.
    waituntil(FTicks + 2, false);

    Webbutton->hide();
    tryconlabel->show();
    logline("======= SEND COMMAND ========");

    const qint32 s2 = FTicks;
    FPageComplete = false;
    const QByteArray request = PageRequest(FHostParams[2], FHostParams[3]);
    if (Sock1->Iterator()) {
        do {
            const int n = Sock1->SendMessage(request, Sock1->Iterator());
            if (n < request.size())
                logline("Error on send [" + QByteArray::number(n) + "]");
        } while (Sock1->IterNext());
    }

    waituntil(s2 + 2, false);
    waituntil(FTicks + 32, true);

    if (FPageComplete)
        showpage();
    else
        reportnopage(tapped, pagesBefore);
    tryconlabel->hide();
}

void TForm1::waituntil(qint32 last, bool orPageComplete)
{
    // Each wait handles what is pending and tests its condition before it
    // sleeps until the next event (a tick, a socket event, input); the
    // conditions change only in those handlers.
    Application.ProcessMessages();
    while (FTicks <= last && !(orPageComplete && FPageComplete))
        Application.HandleMessage();
}

void TForm1::reportnopage(qint32 tapped, int pagesBefore)
{
    // The connection stays as the server leaves it. When a nested fetch has
    // shown its page meanwhile, the button comes back under it but takes no
    // tap and no key until the page is left.
    Webbutton->show();
    const QString reason =
        !FFailure.isEmpty() ? FFailure : QStringLiteral("no complete page after %1 ticks").arg(FTicks - tapped);
    const QString line = QStringLiteral("no page from %1 port %2: %3")
                             .arg(QString::fromLatin1(FHostParams[0]), QString::fromLatin1(FHostParams[1]), reason);
    if (FPagesShown != pagesBefore) {
        // The page the user asked for is there: the failure of the fetch
        // around it is nobody's concern but a debugging one.
        qCDebug(lcWeb).noquote() << line;
        return;
    }
    // Why, where people look: the terminal or the desktop's journal, and the
    // button's tooltip.
    qCWarning(lcWeb).noquote() << line;
    Webbutton->setToolTip(reason);
}

void TForm1::showpage()
{
    repmemo->hide();
    Memo1->hide();
    ++FPagesShown;
    Webbutton->setToolTip(QString());
    Sock1->Disconnect();
    HTPanel->show();
    HTPanel->move(HTPanel->x(), 0);
    HTPanel->resize(HTPanel->width(), 320);
    HTPanel->resize(240, HTPanel->height());

    StripReplyHeader(Memo1->Lines());

    TMemoryStream stream;
    Memo1->Lines().SaveToStream(stream);
    stream.Seek(0, TMemoryStream::soBeginning);
    auto *document = new TIpHtml;
    document->LoadFromStream(stream);
    HTPanel->SetHtml(document);
    HTPanel->show();
    // The keys go to the page, not to the button under it.
    Webbutton->setEnabled(false);
    HTPanel->setFocus();
}

void TForm1::LTCPComponentConnect(TLSocket *)
{
    logline("Connected to remote host");
}

void TForm1::LTCPComponentError(const QString &msg, TLSocket *)
{
    logline(msg.toUtf8());
    FFailure = msg;
}

void TForm1::LTCPComponentReceive(TLSocket *aSocket)
{
    QByteArray chunk;
    const int n = aSocket->GetMessage(chunk);
    if (n > 0)
        takechunk(chunk);
}

void TForm1::takechunk(QByteArrayView chunk)
{
    // The chunk continues the text as received, so a boundary inside a line
    // or inside the closing tag changes nothing.
    bool firstDrop = false;
    const QByteArrayView kept = FReply.Admit(chunk, &firstDrop);
    if (!kept.isEmpty())
        Memo1->Lines().AppendStream(kept);
    if (firstDrop) {
        logline(kReplyLimitNotice);
        if (FFailure.isEmpty())
            FFailure = QString::fromLatin1(kReplyLimitNotice);
    }
    if (FReply.TagSeen())
        FPageComplete = true;
}

void TForm1::LTcpComponentDisconnect(TLSocket *aSocket)
{
    logline("Connection lost");
    // A reply ends where the server closes the connection in order: a body
    // received by then is the whole page, closing tag or not.
    if (aSocket && aSocket->ClosedInOrder() && FReply.BodySeen())
        FPageComplete = true;
}
