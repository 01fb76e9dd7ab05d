#pragma once

#include "platform/controls/Component.h"
#include "platform/controls/FormReader.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <stdexcept>

// Raised when a form definition cannot be turned into a window.
class EFormError : public std::runtime_error
{
public:
    EFormError(int line, const QString &message);
    int Line() const { return m_error.line; }
    QString Message() const { return m_error.message; }

private:
    TFormError m_error;
};

// Where a window goes to lie just inside an area (a screen's available
// area): where it is when it lies inside already, else moved no further
// than needed; a window larger than the area keeps its top left corner in
// it.
QPoint PlaceInside(const QRect &window, const QRect &area);

// A window built from its form definition: the definition registered in the
// program's resource list under the window class's name. Building creates
// the controls in the listed order, sets their properties, fills the class's
// component fields (pointer properties named like the components), binds
// each event to the window's method of that name (letter case ignored),
// orders the focus chain by the controls' TabOrder and lastly runs the
// OnCreate handler. Anything it cannot do stops the build with an EFormError
// naming the line, and leaves no control behind.
class TForm : public QWidget, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    // Builds from the definition registered under this class's name.
    void Build();
    // Builds from the given definition text.
    void BuildFrom(const QByteArray &definition);

    TPropResult SetProperty(const QString &name, const TFormValue &value) override;

    // Moves the window just inside its screen's available area when its
    // position would put part of it outside; keeps it where it is otherwise.
    void KeepOnScreen();

Q_SIGNALS:
    // The window has been closed (by the user, the window system or
    // close()); the application ends when its main window is.
    void Closed(TForm *form);

protected:
    void closeEvent(QCloseEvent *event) override;
};
