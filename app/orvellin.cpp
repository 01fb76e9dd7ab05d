#include "platform/app/Application.h"
#include "platform/base/Resources.h"
#include "app/commandline.h"
#include "main/main.h"
#include "resources/embedded.h"

int main(int argc, char **argv)
{
    // --help, --version and a bad command line need no display.
    if (const std::optional<int> answered = AnswerWithoutDisplay(argc, argv))
        return *answered;
    ProgramResources().Add(QStringLiteral("MAINICON"), QStringLiteral("ICO"),
                           QByteArray(ApplicationIcon().data(), ApplicationIcon().size()));
    Application.SetTitle(QStringLiteral("Orvellin"));
    Application.SetCommandName("orvellin");
    Application.Initialize(argc, argv);
    // The command line again, as Qt left it: an option Qt did not take
    // after all (one only its X11 platform takes, on Wayland) is refused
    // here, with no window; else it gives the server.
    const std::optional<int> status = TakeCommandLine();
    if (!status)
        Application.CreateForm(Form1);
    Application.Run();
    return status.value_or(Application.ExitCode());
}
