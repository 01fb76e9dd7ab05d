#include "main/main.h"

#include "platform/base/Clock.h"
#include "platform/controls/Dialogs.h"
#include "platform/base/Resources.h"
#include "resources/embedded.h"

TForm1 *Form1 = nullptr;

namespace {
// The window's form definition is in the resource list before main() runs.
const bool formRegistered = [] {
    ProgramResources().Add(QStringLiteral("TForm1"), QStringLiteral("FORMDATA"),
                           QByteArray(MainFormDefinition().data(), MainFormDefinition().size()));
    return true;
}();
} // namespace

void TForm1::FormCreate(QObject *)
{
    FTicks = 0;
    FIdleCountdown = 60;
    const QByteArray host = ServerHostName();
    // HTTP writes an IPv6 address in brackets in the Host line.
    const QByteArray hostField = host.contains(':') ? '[' + host + ']' : host;
    FHostParams = {host, QByteArray::number(ServerPort()), "GET /pdaindex.php HTTP/1.0", "Host: " + hostField};
    FHourHand.assign(4, TPoint{0, 0});
    FMinuteHand.assign(4, TPoint{0, 0});
    FSecondTip = {0, 0};
    FFaceColor = RGBToColor(145, 162, 172);
    HTPanel->hide();
    // Both pictures tell assistive technology the time the readout shows:
    // the dial as an image, the readout as text. (Qt's clock role reaches
    // AT-SPI as an unknown one.)
    img1->setAccessibleDescription(QStringLiteral("Analog clock"));
    img2->SetAccessibleRole(QAccessible::StaticText);
    img2->setAccessibleDescription(QStringLiteral("Digital clock"));
}

void TForm1::Timer1Timer(QObject *)
{
    const int s = SecondOf(Now());
    // Inequality, not "later than": a clock set back counts as a change too.
    if (s != FLastSecond) {
        FLastSecond = s;
        updateclock();
        if (IsShown(HTPanel)) {
            FIdleCountdown = 60;
        } else {
            FIdleCountdown = FIdleCountdown - 1;
            if (FIdleCountdown < 1)
                Application.Terminate();
        }
    }
    FTicks = FTicks + 1;
}

void TForm1::HTPanelClick(QObject *)
{
    const int answer = MessageDlg(QStringLiteral("Back to clock? <Cancel> to quit program"), mtConfirmation,
                                  mbYes | mbNo | mbCancel, 0);
    if (answer == mrYes) {
        HTPanel->hide();
        Webbutton->setEnabled(true);
        Webbutton->show();
        Webbutton->setFocus();
    } else if (answer == mrCancel) {
        Application.Terminate();
    }
}

#include "moc_main.cpp"
