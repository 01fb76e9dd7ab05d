#include "Forms.h"
#include "Resources.h"
#include "main/main.h"
#include "resources/embedded.h"

int main()
{
    ProgramResources().Add(QStringLiteral("MAINICON"), QStringLiteral("ICO"),
                           QByteArray(ApplicationIcon().data(), ApplicationIcon().size()));
    Application.SetTitle(QStringLiteral("Orvellin"));
    Application.Initialize();
    Application.CreateForm(Form1);
    Application.Run();
    return Application.ExitCode();
}
