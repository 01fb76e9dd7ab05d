#include "main/main.h"

#include "platform/Streams.h"

void TForm1::WebbuttonClick(QObject *)
{
    gotoweb();
}

void TForm1::gotoweb()
{
    repmemo->Append("======= OPEN HOST DLG ========");
    // The buffer holds this fetch's reply alone, so neither the tag search nor
    // the header strip can be misled by what an earlier fetch left behind.
    Memo1->Clear();
    FReply.Reset();

    const auto port = static_cast<quint16>(FHostParams[1].toInt());
    const bool accepted = Sock1->Connect(QString::fromLatin1(FHostParams[0]), port);
    // The ticks count from the end of the name lookup, which Connect waits
    // for: however slow the resolver, the connection gets its three ticks
    // before the request is due.
    const qint32 s1 = FTicks;
    if (accepted)
        repmemo->Append("Connect command accepted");

    // Each wait handles what is pending and tests its condition before it
    // sleeps until the next event (a tick, a socket event, input); the
    // conditions change only in those handlers. The Web button stays usable
    // during this wait: a second tap runs a whole nested fetch from here.
    Application.ProcessMessages();
    while (FTicks <= s1 + 2)
        Application.HandleMessage();

    Webbutton->hide();
    tryconlabel->show();
    repmemo->Append("======= SEND COMMAND ========");

    const qint32 s2 = FTicks;
    FPageComplete = false;
    const QByteArray request = PageRequest(FHostParams[2], FHostParams[3]);
    if (Sock1->Iterator()) {
        do {
            const int n = Sock1->SendMessage(request, Sock1->Iterator());
            if (n < request.size())
                repmemo->Append("Error on send [" + QByteArray::number(n) + "]");
        } while (Sock1->IterNext());
    }

    Application.ProcessMessages();
    while (FTicks <= s2 + 2)
        Application.HandleMessage();

    const qint32 last = FTicks + 32;
    Application.ProcessMessages();
    while (FTicks <= last && !FPageComplete)
        Application.HandleMessage();

    if (FPageComplete)
        showpage();
    else
        Webbutton->show(); // the connection stays as the server leaves it
    tryconlabel->hide();
}

void TForm1::showpage()
{
    repmemo->hide();
    Memo1->hide();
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
    // The keys go to the page, not to the hidden button.
    HTPanel->setFocus();
}

void TForm1::LTCPComponentConnect(TLSocket *)
{
    repmemo->Append("Connected to remote host");
}

void TForm1::LTCPComponentError(const QString &msg, TLSocket *)
{
    repmemo->Append(msg.toUtf8());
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
    if (firstDrop)
        repmemo->Append("Reply larger than 8 MiB: the rest is dropped");
    if (FReply.TagSeen())
        FPageComplete = true;
}

void TForm1::LTcpComponentDisconnect(TLSocket *aSocket)
{
    repmemo->Append("Connection lost");
    // A reply ends where the server closes the connection in order: a body
    // received by then is the whole page, closing tag or not.
    if (aSocket && aSocket->ClosedInOrder() && FReply.BodySeen())
        FPageComplete = true;
}
