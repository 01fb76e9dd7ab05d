// Form definitions: the reader, and building the main window from whatever
// it accepts.
#include "platform/controls/FormReader.h"
#include "main/main.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit Qt's own holders (the font cache's) are gone
    // before a static application would be, and its destructor uses them.
    static QApplication *app = new QApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    TFormObject object;
    TFormError error;
    if (!ReadFormDefinition(text, &object, &error))
        return 0;
    TForm1 form;
    try {
        form.BuildFrom(text);
        form.Timer1->SetEnabled(false);
    } catch (const EFormError &error) {
        // The error names a line of the text, and the build leaves nothing
        // of what it had made.
        const qsizetype lines = text.count('\n') + 1;
        if (error.Line() < 1 || error.Line() > lines) {
            std::fprintf(stderr, "an error on line %lld of a text of %lld lines: %s\n",
                         static_cast<long long>(error.Line()), static_cast<long long>(lines), error.what());
            std::abort();
        }
        for (const QObject *child : form.children()) {
            if (!child->objectName().isEmpty()) {
                std::fprintf(stderr, "after the error '%s', the component %s is left\n", error.what(),
                             qPrintable(child->objectName()));
                std::abort();
            }
        }
    }
    return 0;
}
