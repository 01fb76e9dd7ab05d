// The page: cutting it down to what the text engine handles in bounded time,
// the panel and the dialog that leaves it (taps, drags and links, the three
// answers), and a page that names files and addresses it must not touch.
#include "support/http_server.h"
#include "support/row_name.h"
#include "support/window.h"

#include "platform/Dialogs.h"
#include "platform/FormReader.h"
#include "platform/Html.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Answers the next modal dialog from inside its own event loop.
void answerNextDialog(std::function<void(QWidget *)> answer)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start(10);
}

void clickButton(QWidget *dialog, const char *name)
{
    auto *button = dialog->findChild<QPushButton *>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = BuildMainWindow();
        form->show();
        auto *page = new TIpHtml;
        page->LoadFromBytes("<html><body><p>Plain text to tap on, plain text to tap on.</p>"
                            "<p><a href=\"http://127.0.0.1:9/next\">A link to nowhere</a></p></body></html>");
        form->HTPanel->SetHtml(page);
        form->HTPanel->setGeometry(0, 0, 240, 320);
        form->HTPanel->show();
        form->Webbutton->hide();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        Application.ResetForTesting();
    }

    QPoint linkPoint() const
    {
        // The layout is read where the panel laid it out.
        TIpHtml *page = form->HTPanel->Document();
        QPointF point;
        RunOnPageThread([&] {
            for (QTextBlock b = page->begin(); b.isValid(); b = b.next()) {
                const int at = b.text().indexOf(QStringLiteral("link"));
                if (at >= 0) {
                    const QTextLine line = b.layout()->lineForTextPosition(at + 1);
                    const QRectF block = page->documentLayout()->blockBoundingRect(b);
                    point = block.topLeft() + QPointF(line.cursorToX(at + 1), line.y() + line.height() / 2);
                    return;
                }
            }
        });
        return form->HTPanel->ToViewport(point);
    }

    FixedClock clock;
    std::unique_ptr<TForm1> form;
};

struct FixedFace
{
    const char *what; // the face
};

class FixedTypeface : public ::testing::TestWithParam<FixedFace>
{};

TEST_P(FixedTypeface, ShowsTheFixedPitchText)
{
    const char *face = GetParam().what;
    {
        TIpHtmlPanel panel;
        TFormValue value;
        value.kind = TFormValue::String;
        value.text = QString::fromLatin1(face);
        ASSERT_EQ(panel.SetProperty(QStringLiteral("FixedTypeface"), value), TPropResult::Done);
        panel.resize(240, 320);
        auto *page = new TIpHtml;
        page->LoadFromBytes(
            "<html><body><p>Plain <code>code</code> and <tt>typed</tt></p><pre>pre</pre></body></html>");
        panel.SetHtml(page);
        QMap<QString, QString> familyOf; // fragment text, first family
        RunOnPageThread([&] {
            for (QTextBlock b = page->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it)
                    familyOf[it.fragment().text().trimmed()] =
                        it.fragment().charFormat().fontFamilies().toStringList().value(0);
        });
        const QString expected = QString::fromLatin1(face);
        for (const char *text : {"code", "typed", "pre"})
            EXPECT_EQ(familyOf.value(QString::fromLatin1(text)), expected) << face << ": " << text;
        EXPECT_TRUE(familyOf.value(QStringLiteral("Plain")).isEmpty()) << face << ": plain text keeps the page's face";
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, FixedTypeface,
                         ::testing::Values(FixedFace{"Courier New"}, FixedFace{"Liberation Mono"}), RowName());

TEST_F(PanelTest, TapRaisesOnClickButDragAndLinkDoNot)
{
    QWidget *viewport = form->HTPanel->viewport();
    QSignalSpy clicks(form->HTPanel, &TIpHtmlPanel::OnClick);
    // The dialog would open on a click; disconnect the window's handler here.
    QObject::disconnect(form->HTPanel, &TIpHtmlPanel::OnClick, form.get(), nullptr);

    const QPoint text(30, 12);
    QTest::mousePress(viewport, Qt::LeftButton, {}, text);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, text + QPoint(3, -3));
    EXPECT_EQ(clicks.count(), 1) << "a tap within 3 pixels";

    QTest::mousePress(viewport, Qt::LeftButton, {}, text);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, text + QPoint(4, 0));
    EXPECT_EQ(clicks.count(), 1) << "a drag of 4 pixels";

    const QPoint link = linkPoint();
    ASSERT_FALSE(form->HTPanel->anchorAt(link).isEmpty());
    const TIpHtml *page = form->HTPanel->Document();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, link);
    EXPECT_EQ(clicks.count(), 1) << "a tap on a link";
    EXPECT_EQ(form->HTPanel->Document(), page) << "the link did not navigate";
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("A link to nowhere")));
}

TEST_F(PanelTest, DialogAsksTheQuestionAsPlainText)
{
    QString title, text;
    QStringList buttons;
    bool yesIsDefault = false;
    Qt::TextFormat format = Qt::AutoText;
    answerNextDialog([&](QWidget *dialog) {
        title = dialog->windowTitle();
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("text"));
        text = label->text();
        format = label->textFormat();
        for (auto *button : dialog->findChildren<QPushButton *>())
            buttons << button->text();
        yesIsDefault = dialog->findChild<QPushButton *>(QStringLiteral("Yes"))->isDefault();
        clickButton(dialog, "No");
    });
    form->HTPanelClick(form->HTPanel);
    EXPECT_EQ(title, QStringLiteral("Confirmation"));
    EXPECT_EQ(text, QStringLiteral("Back to clock? <Cancel> to quit program"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(buttons, (QStringList{"&Yes", "&No", "Cancel"}));
    EXPECT_TRUE(yesIsDefault);
}

// On a touch screen every tap is a tap: whichever button, the question
// comes, and no menu of the panel's own.
struct TapButton
{
    const char *what;
    Qt::MouseButton button;
};

class TapWithAnyButton : public PanelTest, public ::testing::WithParamInterface<TapButton>
{};

TEST_P(TapWithAnyButton, AsksAndOpensNoMenu)
{
    QWidget *viewport = form->HTPanel->viewport();
    const QPoint text(30, 12);
    QString asked;
    SetNextMessageDlgAnswer([&](const QString &msg) {
        asked = msg;
        return mrNo;
    });
    QTest::mouseClick(viewport, GetParam().button, {}, text);
    SetNextMessageDlgAnswer({});
    EXPECT_EQ(asked, QStringLiteral("Back to clock? <Cancel> to quit program"));

    // A menu that waits in its own loop is found and closed from there.
    bool menuOpened = false;
    QTimer::singleShot(0, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menuOpened = true;
            popup->close();
        }
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, text, viewport->mapToGlobal(text));
    QApplication::sendEvent(viewport, &menu);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menuOpened);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(IsShown(form->HTPanel));
}

INSTANTIATE_TEST_SUITE_P(Buttons, TapWithAnyButton,
                         ::testing::Values(TapButton{"left", Qt::LeftButton}, TapButton{"right", Qt::RightButton},
                                           TapButton{"middle", Qt::MiddleButton}),
                         RowName());

// What the real dialog answers for each button and key.
struct DialogKey
{
    const char *what;
    std::function<void(QWidget *)> press;
    int result;
};

class RealDialog : public ::testing::TestWithParam<DialogKey>
{};

TEST_P(RealDialog, AnswersWithTheChosenButton)
{
    const DialogKey &c = GetParam();
    answerNextDialog(c.press);
    EXPECT_EQ(MessageDlg(QStringLiteral("Question?"), mtConfirmation, mbYes | mbNo | mbCancel, 0), c.result);
}

INSTANTIATE_TEST_SUITE_P(Keys, RealDialog,
                         ::testing::Values(DialogKey{"No", [](QWidget *d) { clickButton(d, "No"); }, mrNo},
                                           DialogKey{"Yes", [](QWidget *d) { clickButton(d, "Yes"); }, mrYes},
                                           DialogKey{"Cancel", [](QWidget *d) { clickButton(d, "Cancel"); }, mrCancel},
                                           DialogKey{"Escape", [](QWidget *d) { QTest::keyClick(d, Qt::Key_Escape); },
                                                     mrCancel},
                                           DialogKey{"Enter takes the default",
                                                     [](QWidget *d) { QTest::keyClick(d, Qt::Key_Return); }, mrYes}),
                         RowName());

// What the window does with each answer.
struct LeaveCase
{
    const char *what;
    int answer;
    bool pageAfter;
    bool terminated;
};

class LeavingThePage : public PanelTest, public ::testing::WithParamInterface<LeaveCase>
{};

TEST_P(LeavingThePage, ActsOnTheAnswer)
{
    const LeaveCase &c = GetParam();
    SetNextMessageDlgAnswer([&](const QString &) { return c.answer; });
    QTest::mouseClick(form->HTPanel->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_EQ(IsShown(form->HTPanel), c.pageAfter);
    EXPECT_EQ(IsShown(form->Webbutton), !c.pageAfter);
    EXPECT_EQ(Application.Terminated(), c.terminated);
}

INSTANTIATE_TEST_SUITE_P(Answers, LeavingThePage,
                         ::testing::Values(LeaveCase{"Yes: back to the clock", mrYes, false, false},
                                           LeaveCase{"No: stay on the page", mrNo, true, false},
                                           LeaveCase{"Cancel: quit", mrCancel, true, true}),
                         RowName());

TEST_F(PanelTest, YesBringsBackTheIdleExit)
{
    clock.set(10, 20, 30);
    for (int i = 0; i < 70; ++i) {
        clock.advanceSeconds(1);
        form->Timer1Timer(form->Timer1);
    }
    EXPECT_FALSE(Application.Terminated()) << "held while the page shows";
    SetNextMessageDlgAnswer([](const QString &) { return mrYes; });
    form->HTPanelClick(form->HTPanel);
    for (int i = 1; i <= 60; ++i) {
        EXPECT_FALSE(Application.Terminated()) << i;
        clock.advanceSeconds(1);
        form->Timer1Timer(form->Timer1);
    }
    EXPECT_TRUE(Application.Terminated());
}

// Watches a folder for any file in it being opened or read.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { ::close(m_fd); }
    int events() const
    {
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + n;) {
                auto *event = reinterpret_cast<inotify_event *>(p);
                ++count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int m_fd = -1;
};

TEST_F(PanelTest, PageLoadsNothingItNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString secret = folder.filePath(QStringLiteral("secret.png"));
    const QString style = folder.filePath(QStringLiteral("style.css"));
    QImage(4, 4, QImage::Format_RGB32).save(secret);
    {
        QFile css(style);
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        css.write("p { color: red; }");
    }
    TestServer remote({{{"HTTP/1.0 200 OK\r\n\r\n"}}, 0, {}, true, false});
    const QByteArray remoteUrl = "http://127.0.0.1:" + QByteArray::number(remote.port());
    const QByteArray page = "<html><head><link rel=\"stylesheet\" href=\"" + style.toUtf8()
                            + "\">"
                              "<link rel=\"stylesheet\" href=\""
                            + remoteUrl
                            + "/s.css\">"
                              "<style>@import url(\"file://"
                            + style.toUtf8() + "\"); @import \"" + remoteUrl
                            + "/i.css\";</style></head><body><p>Visible words</p>"
                              "<img src=\""
                            + secret.toUtf8() + "\"><img src=\"file://" + secret.toUtf8()
                            + "\">"
                              "<img src=\"/dev/zero\"><img src=\"/etc/passwd\"><img src=\""
                            + remoteUrl
                            + "/x.png\">"
                              "<img src=\"data:image/png;base64,iVBORw0KGgo=\"></body></html>";

    OpenWatch watch(folder.path());
    auto *document = new TIpHtml;
    document->LoadFromBytes(page);
    form->HTPanel->SetHtml(document);
    form->HTPanel->viewport()->grab(); // lay out and paint every image
    QApplication::processEvents();

    EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("Visible words")));
    EXPECT_GE(document->RefusedResources(), 5);
    EXPECT_EQ(watch.events(), 0) << "a file named by the page was opened";
    EXPECT_EQ(remote.connections(), 0) << "an address named by the page was contacted";
}

TEST_F(PanelTest, EachPageReplacesAndReleasesThePrevious)
{
    QPointer<TIpHtml> first = form->HTPanel->Document();
    ASSERT_FALSE(first.isNull());
    auto *second = new TIpHtml;
    second->LoadFromBytes("<p>second</p>");
    form->HTPanel->SetHtml(second);
    EXPECT_TRUE(first.isNull()) << "the previous page was released";
    EXPECT_EQ(form->HTPanel->Document(), second);
    QPointer<TIpHtml> taken = second;
    form.reset();
    EXPECT_TRUE(taken.isNull()) << "the panel owns the page it shows";
}

} // namespace

// Cutting a page down to what the text engine handles in bounded time.
namespace {

struct DeepTagsAreLeftOutAndTheirTextKeptCase
{
    const char *what;
    const char *html;
    int depth;
    const char *expected;
};

const DeepTagsAreLeftOutAndTheirTextKeptCase kDeepTagsAreLeftOutAndTheirTextKeptRows[] = {
    {"shallow page unchanged", "<html><body><div><b>x</b></div></body></html>", 2,
     "<html><body><div><b>x</b></div></body></html>"},
    {"third level dropped", "<div><span><b>x</b></span></div>", 2, "<div><span>x</span></div>"},
    {"unclosed list items do not count", "<ul><li>a<li>b<li>c</ul>", 1, "<ul><li>a<li>b<li>c</ul>"},
    {"empty elements do not count", "<div><br><img src=a><hr/><b>x</b></div>", 2,
     "<div><br><img src=a><hr/><b>x</b></div>"},
    {"comments and doctype pass", "<!DOCTYPE html><!-- c --><div>x</div>", 1, "<!DOCTYPE html><!-- c --><div>x</div>"},
    {"unterminated tag kept as text", "<div>a <b", 1, "<div>a <b"},
    {"stray closing tags", "</div></div><div>x</div>", 1, "</div></div><div>x</div>"},
    {"tables stop at eight levels",
     "<table><table><table><table><table><table><table><table><table><table>x</table></table></table>"
     "</table></table></table></table></table></table></table>",
     100,
     "<table><table><table><table><table><table><table><table>x</table></table></table></table></table>"
     "</table></table></table>"},
    {"rows and cells of a dropped table go with it",
     "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>", 100,
     "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>"},
};

class DeepTagsAreLeftOutAndTheirTextKept : public ::testing::TestWithParam<DeepTagsAreLeftOutAndTheirTextKeptCase>
{};

TEST_P(DeepTagsAreLeftOutAndTheirTextKept, Row)
{
    const DeepTagsAreLeftOutAndTheirTextKeptCase &c = GetParam();
    EXPECT_EQ(LimitNesting(QString::fromUtf8(c.html), c.depth), QString::fromUtf8(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Nesting, DeepTagsAreLeftOutAndTheirTextKept,
                         ::testing::ValuesIn(kDeepTagsAreLeftOutAndTheirTextKeptRows), RowName());

TEST(Nesting, ThousandsOfNestedTagsBecomeAPageOfBoundedDepth)
{
    QString html;
    for (int i = 0; i < 100000; ++i)
        html += QStringLiteral("<div>");
    html += QStringLiteral("deep text");
    const QString limited = LimitNesting(html, TIpHtml::MaxNesting);
    EXPECT_EQ(limited.count(QStringLiteral("<div>")), TIpHtml::MaxNesting);
    EXPECT_TRUE(limited.endsWith(QStringLiteral("deep text")));
}

} // namespace

namespace {

TEST(LongRuns, GetABreakOpportunityOutsideTags)
{
    const QString zw(QChar(0x200B));
    EXPECT_EQ(BreakLongRuns(QStringLiteral("abcdefg hij"), 3),
              QStringLiteral("abc") + zw + QStringLiteral("def") + zw + QStringLiteral("g hij"));
    EXPECT_EQ(BreakLongRuns(QStringLiteral("<a href=\"xxxxxxxx\">ab</a>"), 3),
              QStringLiteral("<a href=\"xxxxxxxx\">ab</a>"))
        << "tags and short words untouched";
    EXPECT_EQ(BreakLongRuns(QStringLiteral("abc<b>def</b>"), 3), QStringLiteral("abc<b>def</b>")) << "a tag ends a run";
}

// Style sheets stay unless applying them (every rule tried on every element)
// would take seconds.
TEST(StyleSheets, AreDroppedWhenRulesTimesElementsIsTooMuch)
{
    const QString sheet = QStringLiteral("<style>p{color:red} em{color:blue}</style>");
    const QString few = sheet + QStringLiteral("<p>a</p><p>b</p>");
    EXPECT_EQ(LimitStyleSheets(few, 100), few) << "2 rules x 3 elements";
    QString many = sheet;
    for (int i = 0; i < 60; ++i)
        many += QStringLiteral("<p>x</p>");
    const QString limited = LimitStyleSheets(many, 100);
    EXPECT_FALSE(limited.contains(QStringLiteral("color:red"))) << "2 rules x 61 elements";
    EXPECT_TRUE(limited.startsWith(QStringLiteral("<style></style><p>x</p>"))) << "the markup around stays";
    EXPECT_EQ(limited.count(QStringLiteral("<p>x</p>")), 60);
    const QString attribute = QStringLiteral("<p style=\"color:red\">{}{}{}</p>");
    EXPECT_EQ(LimitStyleSheets(attribute, 0), attribute) << "a style attribute is no style sheet";
}

// Only visible text is broken; what the break would spoil stays whole.
const QString zw(QChar(0x200B));
const QString pair = QString::fromUtf8("\xF0\x9F\x95\x90"); // one character, two code units

struct LeaveMarkupReferencesAndCharactersWholeCase
{
    const char *what;
    QString html;
    QString expected;
};

const LeaveMarkupReferencesAndCharactersWholeCase kLeaveMarkupReferencesAndCharactersWholeRows[] = {
    {"character references count as one", QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"),
     QStringLiteral("&nbsp;&nbsp;&nbsp;") + zw + QStringLiteral("&nbsp;")},
    {"numeric references too", QStringLiteral("&#160;&#x263A;ab"),
     QStringLiteral("&#160;&#x263A;a") + zw + QStringLiteral("b")},
    {"a lone ampersand is one character", QStringLiteral("a&b c"), QStringLiteral("a&b c")},
    {"surrogate pairs are one character", pair + pair + pair + pair, pair + pair + pair + zw + pair},
    {"a quoted '>' stays in its tag", QStringLiteral("<a title=\"x>yyyyy\">ab</a>"),
     QStringLiteral("<a title=\"x>yyyyy\">ab</a>")},
    {"style sheets are not text", QStringLiteral("<style>p{color:red;margin:0}</style>abcd"),
     QStringLiteral("<style>p{color:red;margin:0}</style>abc") + zw + QStringLiteral("d")},
    {"scripts are not text", QStringLiteral("<SCRIPT>var aaaaaa=1;</SCRIPT>x"),
     QStringLiteral("<SCRIPT>var aaaaaa=1;</SCRIPT>x")},
    {"comments are not text", QStringLiteral("<!-- aaaaaaaa -->ab"), QStringLiteral("<!-- aaaaaaaa -->ab")},
    {"a '<' that opens no tag is text", QStringLiteral("a<4b"), QStringLiteral("a<4") + zw + QStringLiteral("b")},
};

class LeaveMarkupReferencesAndCharactersWhole
    : public ::testing::TestWithParam<LeaveMarkupReferencesAndCharactersWholeCase>
{};

TEST_P(LeaveMarkupReferencesAndCharactersWhole, Row)
{
    const LeaveMarkupReferencesAndCharactersWholeCase &c = GetParam();
    EXPECT_EQ(BreakLongRuns(c.html, 3), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(LongRuns, LeaveMarkupReferencesAndCharactersWhole,
                         ::testing::ValuesIn(kLeaveMarkupReferencesAndCharactersWholeRows), RowName());

} // namespace
