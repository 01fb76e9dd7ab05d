#include "platform/Forms.h"
#include "platform/Resources.h"
#include "app/commandline.h"
#include "main/main.h"
#include "resources/embedded.h"

int main(int argc, char **argv)
{
    ProgramResources().Add(QStringLiteral("MAINICON"), QStringLiteral("ICO"),
                           QByteArray(ApplicationIcon().data(), ApplicationIcon().size()));
    Application.SetTitle(QStringLiteral("Orvellin"));
    Application.Initialize(argc, argv);
    // --help, --version or a bad command line: no window.
    const std::optional<int> status = TakeCommandLine();
    if (!status)
        Application.CreateForm(Form1);
    Application.Run();
    return status.value_or(Application.ExitCode());
}
