#pragma once

// The main window and everything the program does.
//
//   main/main.cpp    start-up state (FormCreate), the 250 ms tick that
//                    redraws the clock and runs the idle exit, and the
//                    dialog that leaves the web page
//   main/clock.cpp   updateclock: the analog dial in img1 and the digital
//                    readout in img2
//   main/web.cpp     the Web button, the page fetch over TCP with its socket
//                    handlers, and the hand-off of the page to HTPanel
//
// The controls are built from the window's form definition (resources/),
// which also binds the handlers below by name. Everything runs on the one
// user-interface thread; the fetch waits by processing messages, so the
// timer and socket handlers run nested inside it.

#include "main/host.h"
#include "platform/app/Application.h"
#include "platform/controls/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/controls/Graphics.h"
#include "platform/panel/Html.h"
#include "platform/net/Net.h"
#include "web/reply.h"

#include <QByteArrayList>

#include <vector>

struct THandAngles;

class TForm1 : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TLabel *tryconlabel MEMBER tryconlabel)
    Q_PROPERTY(TButton *Webbutton MEMBER Webbutton)
    Q_PROPERTY(TIpHtmlPanel *HTPanel MEMBER HTPanel)
    Q_PROPERTY(TIdleTimer *Timer1 MEMBER Timer1)
    Q_PROPERTY(TImage *img1 MEMBER img1)
    Q_PROPERTY(TImage *img2 MEMBER img2)
    Q_PROPERTY(TMemo *Memo1 MEMBER Memo1)
    Q_PROPERTY(TLTCPComponent *Sock1 MEMBER Sock1)
    Q_PROPERTY(TMemo *repmemo MEMBER repmemo)

public:
    TLabel *tryconlabel = nullptr;
    TButton *Webbutton = nullptr;
    TIpHtmlPanel *HTPanel = nullptr;
    TIdleTimer *Timer1 = nullptr;
    TImage *img1 = nullptr;
    TImage *img2 = nullptr;
    TMemo *Memo1 = nullptr; // hidden; holds the reply as it arrives, line by line
    TLTCPComponent *Sock1 = nullptr;
    TMemo *repmemo = nullptr; // hidden; the connection log

    void updateclock();
    void gotoweb();

    // How many fetches may run at once: the first, and one started by a tap
    // during its first wait.
    static constexpr int kMaxFetchDepth = 2;

public Q_SLOTS:
    void FormCreate(QObject *Sender);
    void Timer1Timer(QObject *Sender);
    void WebbuttonClick(QObject *Sender);
    void HTPanelClick(QObject *Sender);
    void LTCPComponentConnect(TLSocket *aSocket);
    void LTCPComponentError(const QString &msg, TLSocket *aSocket);
    void LTCPComponentReceive(TLSocket *aSocket);
    void LTcpComponentDisconnect(TLSocket *aSocket);

private:
    void takechunk(QByteArrayView chunk);
    void showpage();
    // The dial's parts and the readout, as updateclock draws them.
    void drawface(TCanvas &canvas);
    void drawhands(TCanvas &canvas, const THandAngles &angles);
    void drawreadout(int h, int m);
    // Handles events until the tick count passes `last` or the page is
    // complete, whichever comes first.
    void waituntil(qint32 last, bool orPageComplete);
    // The button back, and why there is no page, unless a fetch nested in
    // this one has shown its page meanwhile.
    void reportnopage(qint32 tapped, int pagesBefore);
    // Appends a line to the connection log.
    void logline(QByteArrayView line);

    QByteArrayList FHostParams;
    qint32 FTicks = 0;
    qint32 FLastSecond = 0;
    qint32 FLastMinute = 0;
    qint32 FLastHour = 0; // hour of the readout on show
    qint32 FIdleCountdown = 0;
    bool FPageComplete = false;
    int FFetchDepth = 0; // fetches running, nested in one another
    int FPagesShown = 0;
    std::vector<TPoint> FHourHand;
    std::vector<TPoint> FMinuteHand;
    TPoint FSecondTip;
    TColor FFaceColor = 0;
    TReplyScan FReply;
    QString FFailure; // why this fetch has no page, as far as known yet
};

extern TForm1 *Form1;
