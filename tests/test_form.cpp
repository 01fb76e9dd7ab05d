// Building windows from form definitions: the real main window's layout, the
// binding of events by name, and a clear error for each kind of bad form.
#include "support/print.h"
#include "support/http_server.h"
#include "support/row_name.h"
#include "support/window.h"

#include "platform/app/Display.h"
#include "platform/controls/FormReader.h"
#include "platform/base/Resources.h"

#include <QSignalSpy>
#include <QTcpSocket>

#include <map>

#include <sys/socket.h>

#include <gtest/gtest.h>

// Builds windows from textual form definitions and checks what comes out: the finished widgets
// when the text is good, or an EFormError carrying a line and a message when it is not. TTestForm
// is the target of the short definitions; the build must fill its Button1 property, and its two
// counters show which handlers really ran. The main window comes from BuildMainWindow instead and
// is compared with fixed numbers. The start-up test goes through the global Application, so it
// resets that state before and after itself. The remaining tests call the definition reader, the
// display choice, the display hold and the window placement directly, without a form.
class TTestForm : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TButton *Button1 MEMBER Button1)
public:
    // Null until a build fills it. The MEMBER property above lets the build find the field by
    // name, and a definition without a component called Button1 is refused.
    TButton *Button1 = nullptr;
    // Must be 1 after a good build and 0 after a failed one, so OnCreate may not run before the
    // whole definition has been accepted.
    int created = 0;
    int clicks = 0;

public Q_SLOTS:
    void FormCreate(QObject *) { ++created; }
    void ButtonClick(QObject *) { ++clicks; }
    // Lacks the QObject pointer that OnClick passes, so binding OnClick to it has to be refused.
    // The empty body is enough because it is there to be named, not called.
    void TakesNothing() {}
};

// A class of its own because the start-up test registers a faulty definition under this class
// name, which leaves TTestForm unaffected.
class TBrokenForm : public TForm
{
    Q_OBJECT
};

namespace {

// The handler names are spelt in the wrong case on purpose: formcreate has to find FormCreate, and
// BUTTONCLICK has to find ButtonClick.
const char kGoodForm[] = R"(object F: TTestForm
  Caption = 'test'
  OnCreate = formcreate
  object Button1: TButton
    Left = 5
    Caption = 'Go'
    OnClick = BUTTONCLICK
  end
end
)";

TEST(MainWindowLayout, MatchesTheFormDefinition)
{
    // Declared before the form, so it is destroyed after it and the clock stays fixed for the
    // window's whole life.
    FixedClock clock;
    auto form = BuildMainWindow();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("The Marivane v1.0"));
    EXPECT_EQ(form->size(), QSize(390, 350));
    // Minimum and maximum both equal the size, which is what keeps the user from resizing the
    // window.
    EXPECT_EQ(form->minimumSize(), QSize(390, 350));
    EXPECT_EQ(form->maximumSize(), QSize(390, 350));
    EXPECT_EQ(form->pos(), QPoint(430, 173));

    const struct
    {
        QWidget *control;
        // Position within the parent, then width and height: img1 at 16, 1 with 200 by 200 covers
        // x 16 to 215 and y 1 to 200.
        QRect geometry;
        bool visible;
    } controls[] = {
        {form->img1, {16, 1, 200, 200}, true},           {form->img2, {16, 204, 104, 42}, true},
        {form->tryconlabel, {127, 208, 101, 14}, false}, {form->repmemo, {0, 1, 228, 80}, false},
        {form->Webbutton, {168, 204, 48, 39}, true},     {form->HTPanel, {0, 248, 239, 74}, false},
        {form->Memo1, {1, 80, 227, 90}, false},
    };
    for (const auto &c : controls) {
        // Stops the test on a null control, since the checks below dereference it.
        ASSERT_NE(c.control, nullptr);
        EXPECT_EQ(c.control->geometry(), c.geometry) << c.control->objectName();
        EXPECT_EQ(IsShown(c.control), c.visible) << c.control->objectName();
    }

    // Created in the listed order.
    QStringList order;
    // Children without an object name are skipped, so internal helper objects do not disturb the
    // comparison. Sock1 and Timer1 appear here although they have no geometry to check above.
    for (QObject *child : form->children())
        if (!child->objectName().isEmpty())
            order << child->objectName();
    EXPECT_EQ(order, (QStringList{"img1", "img2", "tryconlabel", "repmemo", "Webbutton", "HTPanel", "Memo1", "Sock1",
                                  "Timer1"}));

    EXPECT_EQ(form->Webbutton->text(), QStringLiteral("Web"));
    EXPECT_EQ(form->tryconlabel->text(), QStringLiteral("trying to connect"));
    EXPECT_TRUE(form->tryconlabel->wordWrap());
    // Qt reports -1 here for a font sized in points, so this also shows that the size was set in
    // pixels.
    EXPECT_EQ(form->tryconlabel->font().pixelSize(), 11);
    EXPECT_TRUE(form->repmemo->ReadOnly());
    EXPECT_EQ(form->repmemo->Lines().Count(), 0);
    // An assertion, not an expectation, because the next line reads entry 0.
    ASSERT_EQ(form->Memo1->Lines().Count(), 1);
    EXPECT_EQ(form->Memo1->Lines()[0], QByteArray("Memo1"));
    EXPECT_EQ(form->Timer1->Interval(), 250);
    EXPECT_EQ(form->HTPanel->FixedTypeface(), QStringLiteral("Courier New"));
    EXPECT_EQ(form->HTPanel->DefaultFontSize(), 12);
}

TEST(MainWindowLayout, DisconnectHandlerBindsDespiteItsLetterCase)
{
    FixedClock clock;
    auto form = BuildMainWindow();
    // The definition names it LTCPComponentDisconnect; the method is
    // LTcpComponentDisconnect.
    Q_EMIT form->Sock1->OnDisconnect(nullptr);
    // The signal was raised by hand without any connection, so this one memo line is the evidence
    // that the handler was bound.
    ASSERT_EQ(form->repmemo->Lines().Count(), 1);
    EXPECT_EQ(form->repmemo->Lines()[0], QByteArray("Connection lost"));
}

TEST(FormBuild, BindsEventsWithoutRegardToLetterCase)
{
    TTestForm form;
    form.BuildFrom(kGoodForm);
    EXPECT_EQ(form.created, 1);
    ASSERT_NE(form.Button1, nullptr);
    EXPECT_EQ(form.Button1->x(), 5);
    // No event loop runs before the count is checked, so the handler has to be called within
    // click() itself.
    form.Button1->click();
    EXPECT_EQ(form.clicks, 1);
}

// One faulty definition with the error it must give. The rows share a single test body, so a new
// kind of error needs only a new row.
struct BadForm
{
    const char *what;
    const char *definition;
    int line;
    // Only a part of the expected text: the test looks for it inside the message, so the wording
    // around it may change.
    const char *message;
};

class FormErrors : public ::testing::TestWithParam<BadForm>
{};

TEST_P(FormErrors, StopTheBuildNamingTheLineAndLeaveNothingBehind)
{
    const BadForm &c = GetParam();
    TTestForm form;
    try {
        form.BuildFrom(c.definition);
        // Reached only if the build did not throw. FAIL returns from the test, so the checks after
        // the catch are not made on a form that was built.
        FAIL() << c.what << ": no error";
    } catch (const EFormError &error) {
        EXPECT_EQ(error.Line(), c.line) << c.what << ": " << error.what();
        EXPECT_TRUE(error.Message().contains(QString::fromUtf8(c.message)))
            << c.what << ": got '" << error.what() << "'";
    }
    EXPECT_EQ(form.Button1, nullptr) << c.what;
    EXPECT_EQ(form.created, 0) << c.what;
    // Components carry the name given in the definition, so a named child would be a leftover of
    // the failed build. Unnamed children are tolerated.
    for (QObject *child : form.children())
        EXPECT_TRUE(child->objectName().isEmpty()) << c.what << " left " << child->objectName();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormErrors,
    ::testing::Values(
        BadForm{"unknown class", "object F: TTestForm\n  object Button1: TFoo\n  end\nend\n", 2,
                "unknown class 'TFoo'"},
        BadForm{"unknown property", "object F: TTestForm\n  object Button1: TButton\n    Colour = 5\n  end\nend\n", 3,
                "TButton has no property 'Colour'"},
        BadForm{"value of the wrong kind",
                "object F: TTestForm\n  object Button1: TButton\n    Left = 'x'\n  end\nend\n", 3,
                "cannot take a quoted string"},
        BadForm{"event bound to a missing method",
                "object F: TTestForm\n  object Button1: TButton\n    OnClick = Nowhere\n  end\nend\n", 3,
                "has no method 'Nowhere'"},
        BadForm{"event bound to a method of other arguments",
                "object F: TTestForm\n  object Button1: TButton\n    OnClick = TakesNothing\n  end\nend\n", 3,
                "does not take the arguments"},
        BadForm{"event the component does not have",
                "object F: TTestForm\n  object Button1: TButton\n    OnFoo = ButtonClick\n  end\nend\n", 3,
                "has no event OnFoo"},
        BadForm{"missing end", "object F: TTestForm\n  object Button1: TButton\n  end\n", 3, "has no 'end'"},
        BadForm{"stray end", "object F: TTestForm\nend\nend\n", 3, "'end' without an open object"},
        BadForm{"unclosed string", "object F: TTestForm\n  Caption = 'abc\nend\n", 2, "not closed"},
        BadForm{"line that is no statement", "object F: TTestForm\n  hello there\nend\n", 2, "expected"},
        BadForm{"component missing for a field", "object F: TTestForm\n  Caption = 'x'\nend\n", 1,
                "needs a component named 'Button1'"},
        BadForm{"component of the wrong class for its field",
                "object F: TTestForm\n  object Button1: TLabel\n  end\nend\n", 2, "does not fit"},
        BadForm{"definition of another window", "object F: TForm1\nend\n", 1, "describes TForm1, not TTestForm"},
        BadForm{"name used twice",
                "object F: TTestForm\n  object Button1: TButton\n  end\n  object button1: TLabel\n  end\nend\n", 4,
                "used twice"},
        BadForm{"empty definition", "# nothing\n", 1, "holds no object"},
        BadForm{"number out of range", "object F: TTestForm\n  Left = 99999999999\nend\n", 2, "out of range"},
        BadForm{"setting the control cannot honour",
                "object F: TTestForm\n  object Button1: TButton\n  end\n  object P: TIpHtmlPanel\n"
                "    FlagErrors = True\n  end\nend\n",
                5, "TIpHtmlPanel cannot honour the value given for 'FlagErrors'"},
        BadForm{"a client socket with a port of its own",
                "object F: TTestForm\n  object Button1: TButton\n  end\n  object S: TLTCPComponent\n"
                "    Port = 80\n  end\nend\n",
                5, "TLTCPComponent cannot honour the value given for 'Port'"},
        BadForm{"a timer that waits for idle time",
                "object F: TTestForm\n  object Button1: TButton\n  end\n  object T: TIdleTimer\n"
                "    AutoEnabled = True\n  end\nend\n",
                5, "TIdleTimer cannot honour the value given for 'AutoEnabled'"}),
    RowName());

// The components are defined as Button1, Second, Third with TabOrder 2, 0, 1, so the focus must go
// Second, Third, Button1. Definition order would give a different chain, which is what makes the
// test tell the two apart.
TEST(FormBuild, TabOrderOrdersTheFocusChain)
{
    TTestForm form;
    form.BuildFrom("object F: TTestForm\n"
                   "  object Button1: TButton\n    TabOrder = 2\n  end\n"
                   "  object Second: TButton\n    TabOrder = 0\n  end\n"
                   "  object Third: TButton\n    TabOrder = 1\n  end\n"
                   "end\n");
    // Looked up by name because TTestForm has no field for it; a component without a matching
    // field is allowed.
    auto *second = form.findChild<QWidget *>(QStringLiteral("Second"));
    auto *third = form.findChild<QWidget *>(QStringLiteral("Third"));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(second->nextInFocusChain(), third);
    EXPECT_EQ(third->nextInFocusChain(), form.Button1);
}

class AddressReuse : public ::testing::TestWithParam<bool>
{};

TEST_P(AddressReuse, IsMarkedOnTheSocketAsTheFormSays)
{
    const bool reuse = GetParam();
    {
        // The form is declared before the server and the spy, so both are gone before the socket
        // they deal with is destroyed.
        TTestForm form;
        form.BuildFrom(QByteArray("object F: TTestForm\n  object Button1: TButton\n  end\n"
                                  "  object Sock: TLTCPComponent\n    ReuseAddress = ")
                       + (reuse ? "True" : "False") + "\n  end\nend\n");
        auto *socket = form.findChild<TLTCPComponent *>(QStringLiteral("Sock"));
        ASSERT_NE(socket, nullptr);
        TestServer server({.closeAfter = false, .waitForRequest = false});
        // Has to exist before Connect, or a signal could pass unrecorded. The wait below runs the
        // event loop for up to 5 seconds and needs the signal to arrive during that time.
        QSignalSpy connected(socket, &TLTCPComponent::OnConnect);
        socket->Connect(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(connected.wait(5000)) << reuse;
        int value = -1;
        socklen_t size = sizeof value;
        // Read while connected, because Qt gives -1 for a socket without a descriptor and
        // getsockopt would then fail.
        const auto fd = int(socket->Iterator()->Socket()->socketDescriptor());
        ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, &size), 0);
        // Compared as zero or non-zero, since the system need not report exactly 1 for an option
        // that is on.
        EXPECT_EQ(value != 0, reuse);
        socket->Disconnect();
    }
}

// Both values run, so a build that ignored ReuseAddress would fail one of the two rows whatever
// the socket's default is.
INSTANTIATE_TEST_SUITE_P(Socket, AddressReuse, ::testing::Bool(), ::testing::PrintToStringParamName());

TEST(FormBuild, BadDefinitionStopsStartUp)
{
    // Stored under the form's class name. CreateForm below is handed only a pointer of that type,
    // so the class is what leads it to this text.
    ProgramResources().Add(QStringLiteral("TBrokenForm"), QStringLiteral("FORMDATA"),
                           "object F: TBrokenForm\n  object X: TNoSuchThing\n  end\nend\n");
    Application.ResetForTesting();
    TBrokenForm *form = nullptr;
    Application.CreateForm(form);
    // The caller's pointer stays null, so code after CreateForm must not use the form without
    // checking. The failure is reported through Terminated and exit code 1, not by an exception.
    EXPECT_EQ(form, nullptr);
    EXPECT_TRUE(Application.Terminated());
    EXPECT_EQ(Application.ExitCode(), 1);
    Application.Run(); // returns at once
    // Clears the terminated state and the exit code, which later tests in the same process would
    // otherwise start with.
    Application.ResetForTesting();
}

// Parses text into a TFormObject without building a form, one property for each way of writing a
// value. A doubled quote inside a string stands for one quote, true may be written in lower case,
// and empty parentheses are a valid list.
TEST(FormReader, ReadsEveryKindOfValue)
{
    TFormObject object;
    TFormError error;
    ASSERT_TRUE(ReadFormDefinition("# comment\nobject A: TB\n  I = -12\n  D = 0.5\n  S = 'it''s'\n  B = true\n"
                                   "  E = ssAutoBoth\n  L = ('one', 'two')\n  N = ()\nend\n",
                                   &object, &error))
        << error.toString();
    // Guards the indexes 0 to 6 used below, which follow the order of the text: I, D, S, B, E, L,
    // N.
    ASSERT_EQ(object.properties.size(), 7u);
    EXPECT_EQ(object.properties[0].value.integer, -12);
    EXPECT_DOUBLE_EQ(object.properties[1].value.decimal, 0.5);
    EXPECT_EQ(object.properties[2].value.text, QStringLiteral("it's"));
    EXPECT_TRUE(object.properties[3].value.boolean);
    EXPECT_EQ(object.properties[4].value.kind, TFormValue::Identifier);
    EXPECT_EQ(object.properties[5].value.list, (QStringList{"one", "two"}));
    EXPECT_TRUE(object.properties[6].value.list.isEmpty());
    EXPECT_EQ(object.properties[6].line, 9);
}

} // namespace

// The display the program opens, from its arguments and environment alone:
// Qt's -platform and -display win over QT_QPA_PLATFORM and DISPLAY, X11 is
// the choice unless WAYLAND_DISPLAY or a platform says otherwise, and X11
// without a display named is no display at all.
struct DisplayCase
{
    const char *what;
    QList<QByteArray> arguments; // after the program's name
    // A variable that is not listed counts as unset.
    std::map<QByteArray, QByteArray> environment;
    TDisplayChoice::System system;
    // What is named depends on the system: a display such as ":3" for X11, a Wayland display or
    // the whole platform text such as "linuxfb:fb=/dev/fb1" for Other, and empty for None.
    QByteArray name;
};

class DisplayChoice : public ::testing::TestWithParam<DisplayCase>
{};

TEST_P(DisplayChoice, FollowsArgumentsThenEnvironment)
{
    const DisplayCase &c = GetParam();
    // The program's name is put in front because the function expects a full argument list. The
    // environment is passed in as a lookup, so a row can set any variables without changing those
    // of the test process.
    const TDisplayChoice choice = ChooseDisplay(QList<QByteArray>{"orvellin"} + c.arguments, [&](const char *name) {
        const auto found = c.environment.find(name);
        // Unset gives an empty array, so the function under test cannot tell it from a variable
        // set to nothing.
        return found == c.environment.end() ? QByteArray() : found->second;
    });
    EXPECT_EQ(int(choice.system), int(c.system));
    EXPECT_EQ(choice.name, c.name);
}

using System = TDisplayChoice::System;
// A trailing -platform without a value counts as not given: with DISPLAY=:3 the result is still
// X11 on ":3", and with QT_QPA_PLATFORM=offscreen it is still offscreen. Choosing xcb settles only
// the system; without a display name the result is None.
INSTANTIATE_TEST_SUITE_P(
    Rows, DisplayChoice,
    ::testing::Values(
        DisplayCase{"nothing_named", {}, {}, System::None, ""},
        DisplayCase{"DISPLAY", {}, {{"DISPLAY", ":3"}}, System::X11, ":3"},
        DisplayCase{"display_option_over_DISPLAY", {"-display", ":4"}, {{"DISPLAY", ":3"}}, System::X11, ":4"},
        DisplayCase{"two_dashes", {"--display", ":4"}, {}, System::X11, ":4"},
        DisplayCase{"WAYLAND_DISPLAY_over_DISPLAY",
                    {},
                    {{"DISPLAY", ":3"}, {"WAYLAND_DISPLAY", "wayland-1"}},
                    System::Other,
                    "wayland-1"},
        DisplayCase{"platform_xcb_over_WAYLAND_DISPLAY",
                    {"-platform", "xcb"},
                    {{"DISPLAY", ":3"}, {"WAYLAND_DISPLAY", "wayland-1"}},
                    System::X11,
                    ":3"},
        DisplayCase{"xcb_without_a_display", {}, {{"QT_QPA_PLATFORM", "xcb"}}, System::None, ""},
        DisplayCase{"platform_option_over_environment",
                    {"-platform", "offscreen"},
                    {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":3"}},
                    System::Other,
                    "offscreen"},
        DisplayCase{"framebuffer", {"-platform", "linuxfb:fb=/dev/fb1"}, {}, System::Other, "linuxfb:fb=/dev/fb1"},
        DisplayCase{"platform_without_its_value", {"-platform"}, {{"DISPLAY", ":3"}}, System::X11, ":3"},
        DisplayCase{"platform_without_its_value_keeps_the_environment",
                    {"-platform"},
                    {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":3"}},
                    System::Other,
                    "offscreen"}),
    RowName());

// A display that is not there is tried again until the patience runs out
// (a resetting server is back within milliseconds), then given up.
TEST(DisplayHold, TriesAgainThenGivesUp)
{
    // The outcome is settled by the time the constructor returns: the checks follow at once, with
    // no event loop in between.
    TXConnectionHold hold(":1399", 60);
    EXPECT_TRUE(hold.Failed());
    EXPECT_FALSE(hold.Opened());
    // A lower bound, because how many tries fit into the patience depends on the machine's speed.
    EXPECT_GE(hold.Tries(), 2);
}

// Where a window goes to lie inside a screen's available area.
struct PlaceCase
{
    const char *what;
    QRect window;
    // The expected top left corner only; the placement returns a point and leaves the size alone.
    QPoint place;
};

class Placement : public ::testing::TestWithParam<PlaceCase>
{};

TEST_P(Placement, MovesNoFurtherThanNeeded)
{
    // Covers x 0 to 799 and y 30 to 599. The top edge is not 0, so a placement that assumed an
    // origin of 0, 0 would be noticed.
    const QRect area(0, 30, 800, 570); // a panel above
    EXPECT_EQ(PlaceInside(GetParam().window, area), GetParam().place);
}

// Each axis is handled by itself. Off the right, 700 + 390 passes 800, so x becomes 800 - 390 =
// 410 and y stays. Off the bottom left, x goes from -50 to 0 and y to 600 - 350 = 250. A window of
// 900 by 700 cannot fit, so it goes to the area's top left corner and runs over at the right and
// bottom.
INSTANTIATE_TEST_SUITE_P(Rows, Placement,
                         ::testing::Values(PlaceCase{"inside", QRect(100, 100, 390, 350), QPoint(100, 100)},
                                           PlaceCase{"under_the_panel", QRect(100, 0, 390, 350), QPoint(100, 30)},
                                           PlaceCase{"off_the_right", QRect(700, 100, 390, 350), QPoint(410, 100)},
                                           PlaceCase{"off_the_bottom_left", QRect(-50, 500, 390, 350), QPoint(0, 250)},
                                           PlaceCase{"larger_than_the_area", QRect(300, 300, 900, 700), QPoint(0, 30)}),
                         RowName());

#include "test_form.moc"
