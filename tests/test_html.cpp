// The page: cutting it down to what the text engine handles in bounded time,
// the panel and the dialog that leaves it (taps, drags and links, the three
// answers), and a page that names files and addresses it must not touch.
#include "support/document_reading.h"
#include "support/http_server.h"
#include "support/input.h"
#include "support/manual_page.h"
#include "support/print.h"
#include "support/process.h"
#include "support/row_name.h"
#include "support/window.h"

#include "platform/controls/Dialogs.h"
#include "platform/controls/FormReader.h"
#include "platform/panel/Html.h"
#include "platform/page/Page.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Answers the next modal dialog from inside its own event loop.
void answerNextDialog(const std::function<void(QWidget *)> &answer)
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
        QTextCursor at = form->HTPanel->Document()->find(QStringLiteral("link"));
        at.setPosition(at.selectionStart() + 1);
        return form->HTPanel->cursorRect(at).center();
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
        for (QTextBlock b = page->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                familyOf[it.fragment().text().trimmed()] =
                    it.fragment().charFormat().fontFamilies().toStringList().value(0);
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

// A tap of `key` that reached another window, then a press of it to the
// dialog, all at one time stamp: keys sent to a window as events (as remote
// and test tools send them) carry the last time the window system gave,
// which stands still between them. Chooses No if the dialog is still open.
void pressAfterTapElsewhere(QWidget *dialog, Qt::Key key)
{
    QWidget elsewhere;
    const auto send = [key](QWidget *to, QEvent::Type type) {
        QKeyEvent event(type, key, Qt::NoModifier);
        event.setTimestamp(5000);
        QApplication::sendEvent(to, &event);
    };
    send(&elsewhere, QEvent::KeyPress);
    send(&elsewhere, QEvent::KeyRelease);
    send(dialog, QEvent::KeyPress);
    send(dialog, QEvent::KeyRelease);
    if (dialog->isVisible())
        clickButton(dialog, "No");
}

// Sends repeats of `key` to the default button and to the dialog, then
// chooses No if the dialog is still open.
void answerAfterRepeats(QWidget *dialog, Qt::Key key)
{
    auto *yes = dialog->findChild<QPushButton *>(QStringLiteral("Yes"));
    ASSERT_NE(yes, nullptr);
    RepeatKey(yes, key);
    RepeatKey(dialog, key);
    if (dialog->isVisible())
        clickButton(dialog, "No");
}

TEST_P(RealDialog, AnswersWithTheChosenButton)
{
    const DialogKey &c = GetParam();
    answerNextDialog(c.press);
    EXPECT_EQ(MessageDlg(QStringLiteral("Question?"), mtConfirmation, mbYes | mbNo | mbCancel, 0), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RealDialog,
    ::testing::Values(DialogKey{"No", [](QWidget *d) { clickButton(d, "No"); }, mrNo},
                      DialogKey{"Yes", [](QWidget *d) { clickButton(d, "Yes"); }, mrYes},
                      DialogKey{"Cancel", [](QWidget *d) { clickButton(d, "Cancel"); }, mrCancel},
                      DialogKey{"Escape", [](QWidget *d) { QTest::keyClick(d, Qt::Key_Escape); }, mrCancel},
                      DialogKey{"Enter takes the default", [](QWidget *d) { QTest::keyClick(d, Qt::Key_Return); },
                                mrYes},
                      // A key still held from before the dialog opened answers nothing;
                      // the dialog waits for a fresh choice.
                      DialogKey{"held Return", [](QWidget *d) { answerAfterRepeats(d, Qt::Key_Return); }, mrNo},
                      DialogKey{"held Enter", [](QWidget *d) { answerAfterRepeats(d, Qt::Key_Enter); }, mrNo},
                      DialogKey{"held Escape", [](QWidget *d) { answerAfterRepeats(d, Qt::Key_Escape); }, mrNo},
                      DialogKey{"held Space", [](QWidget *d) { answerAfterRepeats(d, Qt::Key_Space); }, mrNo},
                      // A fresh press answers, however it was sent.
                      DialogKey{"Escape sent after another at the same time",
                                [](QWidget *d) { pressAfterTapElsewhere(d, Qt::Key_Escape); }, mrCancel}),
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

// The keys on a page longer than the panel: Return and Enter ask as a tap
// does, the others scroll.
struct PageKey
{
    const char *what;
    Qt::Key key;
    int from;  // where the page is scrolled to first: 0 top, 1 bottom
    int moves; // -1 up, +1 down, 0 not at all
    bool asks;
};

class PageKeys : public PanelTest, public ::testing::WithParamInterface<PageKey>
{};

TEST_P(PageKeys, ScrollOrAsk)
{
    const PageKey &c = GetParam();
    auto *page = new TIpHtml;
    page->LoadFromBytes("<html><body>" + QByteArray("<p>A line of the page to scroll through.</p>").repeated(200)
                        + "</body></html>");
    form->HTPanel->SetHtml(page);
    form->HTPanel->setFocus();
    QScrollBar *bar = form->HTPanel->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 1000; }));
    bar->setValue(c.from ? bar->maximum() : 0);
    const int before = bar->value();
    int asked = 0;
    SetNextMessageDlgAnswer([&](const QString &) {
        ++asked;
        return mrNo;
    });
    QTest::keyClick(form->HTPanel, c.key);
    SetNextMessageDlgAnswer({});
    EXPECT_EQ(asked, c.asks ? 1 : 0) << c.what;
    const int moved = bar->value() - before;
    EXPECT_EQ((moved > 0) - (moved < 0), c.moves) << c.what << ": moved " << moved;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PageKeys,
    ::testing::Values(PageKey{"Down", Qt::Key_Down, 0, 1, false}, PageKey{"Up", Qt::Key_Up, 1, -1, false},
                      PageKey{"Page Down", Qt::Key_PageDown, 0, 1, false},
                      PageKey{"Page Up", Qt::Key_PageUp, 1, -1, false}, PageKey{"Space", Qt::Key_Space, 0, 1, false},
                      PageKey{"End", Qt::Key_End, 0, 1, false}, PageKey{"Home", Qt::Key_Home, 1, -1, false},
                      PageKey{"Return asks", Qt::Key_Return, 0, 0, true},
                      PageKey{"Enter asks", Qt::Key_Enter, 0, 0, true}),
    RowName());

// A key held down acts once where it acts at all: on the Web button (Return,
// Enter, Space) and on the page (Return, Enter). Each repeat that acted
// would press the button again, or ask again the moment the dialog closed.
struct HeldKey
{
    const char *what;
    bool onPage;
    Qt::Key key;
    bool marked = true; // the repeats marked as repeats
};

class HeldKeys : public PanelTest, public ::testing::WithParamInterface<HeldKey>
{};

TEST_P(HeldKeys, ActOnceForTheFreshPress)
{
    const HeldKey &c = GetParam();
    int acted = 0;
    if (c.onPage) {
        // Every ask is answered No, so a repeat that asked would be counted.
        std::function<int(const QString &)> answer = [&](const QString &) {
            ++acted;
            SetNextMessageDlgAnswer(answer);
            return mrNo;
        };
        SetNextMessageDlgAnswer(answer);
        form->HTPanel->setFocus();
        HoldKey(form->HTPanel, c.key, 20, c.marked);
        SetNextMessageDlgAnswer({});
    } else {
        SetNextMessageDlgAnswer([&](const QString &) { return mrYes; });
        QTest::mouseClick(form->HTPanel->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
        ASSERT_TRUE(IsShown(form->Webbutton));
        QObject::disconnect(form->Webbutton, &TButton::OnClick, form.get(), nullptr);
        QObject::connect(form->Webbutton, &TButton::OnClick, form.get(), [&] { ++acted; });
        HoldKey(form->Webbutton, c.key, 20, c.marked);
    }
    EXPECT_EQ(acted, 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HeldKeys,
    ::testing::Values(HeldKey{"Return on Web", false, Qt::Key_Return}, HeldKey{"Enter on Web", false, Qt::Key_Enter},
                      HeldKey{"Space on Web", false, Qt::Key_Space},
                      HeldKey{"Return on the page", true, Qt::Key_Return},
                      HeldKey{"Enter on the page", true, Qt::Key_Enter},
                      HeldKey{"Return on Web, repeats unmarked", false, Qt::Key_Return, false},
                      HeldKey{"Space on Web, repeats unmarked", false, Qt::Key_Space, false},
                      HeldKey{"Return on the page, repeats unmarked", true, Qt::Key_Return, false}),
    RowName());

// What a screen reader is given: the page's text through the panel's text
// interface, under the panel's name.
TEST_F(PanelTest, ScreenReaderGetsThePageText)
{
    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(form->HTPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(QAccessible::Name), QStringLiteral("Web page"));
    QAccessibleTextInterface *text = panel->textInterface();
    ASSERT_NE(text, nullptr);
    const QString all = text->text(0, text->characterCount());
    EXPECT_TRUE(all.contains(QStringLiteral("Plain text to tap on"))) << all;
    EXPECT_TRUE(all.contains(QStringLiteral("A link to nowhere"))) << all;
}

// A page of tables as a screen reader reads it: each cell a line of its own,
// no frame marks, and every offset it is given the page's own.
TEST_F(PanelTest, ScreenReaderReadsATableCellByCell)
{
    auto *page = new TIpHtml;
    page->LoadFromBytes("<html><body><p>Before the table</p><table border=1><tr><td>Name<td>Age"
                        "<tr><td>Ada<td>36</table><table><td>Left cell<td>Right cell</table><p>After</body></html>");
    page->AddRest();
    form->HTPanel->SetHtml(page);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(form->HTPanel)->textInterface();
    ASSERT_NE(text, nullptr);
    const QString all = text->text(0, text->characterCount());
    EXPECT_EQ(all.size(), text->characterCount());
    EXPECT_FALSE(all.contains(QChar(0xFDD0)) || all.contains(QChar(0xFDD1))) << all.toStdString();
    EXPECT_FALSE(all.contains(QChar::ParagraphSeparator) || all.contains(QChar::LineSeparator));
    QStringList lines = all.split(u'\n');
    lines.removeAll(QString());
    EXPECT_EQ(lines, QStringList({"Before the table", "Name", "Age", "Ada", "36", "Left cell", "Right cell", "After"}))
        << all.toStdString();
    // The offsets are the page's: the caret put at a cell's first letter
    // stands in that cell, and a line asked for there is the cell.
    for (const QString &cell : {QStringLiteral("Age"), QStringLiteral("36"), QStringLiteral("Right cell")}) {
        SCOPED_TRACE(cell.toStdString());
        const int at = int(all.indexOf(cell));
        ASSERT_GE(at, 0);
        EXPECT_EQ(text->text(at, at + int(cell.size())), cell);
        text->setCursorPosition(at);
        EXPECT_EQ(text->cursorPosition(), at);
        EXPECT_EQ(form->HTPanel->textCursor().block().text(), cell);
        int start = 0;
        int end = 0;
        EXPECT_EQ(text->textAtOffset(at + 1, QAccessible::LineBoundary, &start, &end).trimmed(), cell);
        EXPECT_EQ(start, at);
    }
    // Any range reads as that stretch of the whole text, across cells and
    // tables too, and a reader's word, line and sentence at, before and
    // after every offset are those of the whole text (the panel looks for
    // them near the offset, not in a copy of the page).
    const int count = text->characterCount();
    for (int from = 0; from < count; from += 3) {
        for (const int length : {1, 5, 17}) {
            const int to = std::min(count, from + length);
            ASSERT_EQ(text->text(from, to), all.mid(from, to - from)) << from << ".." << to;
        }
    }
    for (int at = 0; at <= count; ++at) {
        for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                QAccessible::LineBoundary}) {
            int start = 0, end = 0, wholeStart = 0, wholeEnd = 0;
            // Qt's own search for the word or sentence at the very end
            // does not come back: there the panel gives the last one.
            const bool atTheEnd =
                at == count && (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary);
            ASSERT_EQ(
                text->textAtOffset(at, type, &start, &end),
                text->QAccessibleTextInterface::textAtOffset(atTheEnd ? at - 1 : at, type, &wholeStart, &wholeEnd))
                << "at " << at << ", boundary " << type;
            ASSERT_EQ(std::pair(start, end), std::pair(wholeStart, wholeEnd)) << "at " << at << ", boundary " << type;
            ASSERT_EQ(text->textBeforeOffset(at, type, &start, &end),
                      text->QAccessibleTextInterface::textBeforeOffset(at, type, &wholeStart, &wholeEnd))
                << "before " << at << ", boundary " << type;
            ASSERT_EQ(std::pair(start, end), std::pair(wholeStart, wholeEnd));
            ASSERT_EQ(text->textAfterOffset(at, type, &start, &end),
                      text->QAccessibleTextInterface::textAfterOffset(at, type, &wholeStart, &wholeEnd))
                << "after " << at << ", boundary " << type;
            ASSERT_EQ(std::pair(start, end), std::pair(wholeStart, wholeEnd));
        }
    }
}

// A page is parsed piece by piece: the first piece when it is loaded, the
// rest one at a time, until every paragraph is there, in order.
TEST(PageText, GrowsPieceByPieceUntilWhole)
{
    const QByteArray paragraph = "Lorem ipsum dolor sit amet, consectetur adipiscing elit.";
    constexpr int kParagraphs = 20000; // 1.3 MB
    QByteArray html = "<html><body>";
    for (int i = 0; i < kParagraphs; ++i)
        html += "<p>" + QByteArray::number(i) + " " + paragraph + "</p>\r\n";
    html += "</body></html>";

    TIpHtml page;
    page.LoadFromBytes(html);
    EXPECT_FALSE(page.Whole());
    const int first = page.blockCount();
    EXPECT_LT(first, kParagraphs / 10) << "the first piece is a small part of the page";
    EXPECT_TRUE(page.AddNextPiece());
    EXPECT_GT(page.blockCount(), first);
    page.AddRest();
    EXPECT_TRUE(page.Whole());
    EXPECT_FALSE(page.AddNextPiece());
    EXPECT_FALSE(page.Cut());
    const QStringList shown = page.toPlainText().split(QChar(u'\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(shown.size(), kParagraphs);
    for (int i = 0; i < kParagraphs; ++i)
        ASSERT_EQ(shown[i].trimmed(), QString::number(i) + u' ' + QString::fromLatin1(paragraph));
}

// While a page grows, No leaves it growing; Yes stops it at once and lets
// the pieces not yet added go.
TEST_F(PanelTest, NoLeavesThePageGrowingYesStopsIt)
{
    QByteArray html = "<html><body>";
    for (int i = 0; i < 20000; ++i)
        html += "<p>Paragraph " + QByteArray::number(i) + " of a page that grows.</p>";
    auto *page = new TIpHtml;
    page->LoadFromBytes(html + "</body></html>");
    form->HTPanel->SetHtml(page);
    ASSERT_FALSE(page->Whole());

    SetNextMessageDlgAnswer([](const QString &) { return mrNo; });
    QTest::mouseClick(form->HTPanel->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
    const int afterNo = page->blockCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->blockCount() > afterNo; }, 5000)) << "No left it growing";
    ASSERT_FALSE(page->Whole());

    SetNextMessageDlgAnswer([](const QString &) { return mrYes; });
    QTest::mouseClick(form->HTPanel->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
    EXPECT_FALSE(IsShown(form->HTPanel));
    EXPECT_TRUE(page->Whole()) << "nothing is left to add";
    const int afterYes = page->blockCount();
    EXPECT_LT(afterYes, 20000);
    QTest::qWait(50);
    EXPECT_EQ(page->blockCount(), afterYes) << "Yes stopped it";
}

// Real manuals and a generated page in their proportions are shown whole:
// the same words in the same order as the text engine gives the page in
// one piece, with the same headings, list items and table cells. (The
// generated page is given to the engine in parts of whole sections, which
// it reads the same way in a fraction of the time: see below.)
struct ManualCase
{
    const char *what;
    std::function<QByteArray()> page;
    // Whether the page is the generated one, whose sections the engine may
    // read a few hundred at a time (ManualLikePageInParts).
    bool generated = false;
};

class WholePages : public PanelTest, public ::testing::WithParamInterface<ManualCase>
{};

// The largest page a row reads, and the generated page's size: the
// sanitized build, there for memory errors and some ten times slower,
// reads the manuals of up to 1 MiB and half a MiB of the generated one.
constexpr qsizetype kLargestPage = kSanitized ? qsizetype(1) << 20 : qsizetype(9) << 20;
constexpr qsizetype kGeneratedPage = kSanitized ? qsizetype(512) << 10 : qsizetype(8) << 20;

int blocksWhere(const QTextDocument &document, bool (*which)(const QTextBlock &))
{
    int n = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        n += which(block) ? 1 : 0;
    return n;
}

bool isHeading(const QTextBlock &b)
{
    return b.blockFormat().headingLevel() > 0;
}

bool isItem(const QTextBlock &b)
{
    return b.textList() != nullptr;
}

bool isCell(const QTextBlock &b)
{
    return QTextCursor(b).currentTable() != nullptr;
}

// What the text engine gives for pages read one after the other, each in
// one piece: their words, and how many blocks are headings, list items and
// table cells. A '<' that opens no tag is text, as the panel shows it.
struct EngineReading
{
    QString words;
    int headings = 0;
    int items = 0;
    int cells = 0;
};

EngineReading engineReading(const QList<QByteArray> &pages)
{
    EngineReading reading;
    QStringList words;
    for (const QByteArray &html : pages) {
        QTextDocument document;
        document.setHtml(AsTheShaperMeansIt(QString::fromUtf8(html)));
        words.append(WordsOf(document.toPlainText()));
        reading.headings += blocksWhere(document, isHeading);
        reading.items += blocksWhere(document, isItem);
        reading.cells += blocksWhere(document, isCell);
    }
    reading.words = words.join(u' ');
    return reading;
}

// The generated page read in parts of whole sections gives what it gives
// in one piece, so the rows below may read it so.
TEST(GeneratedManual, InPartsReadsAsInOnePiece)
{
    const QByteArray page = ManualLikePage(qsizetype(512) << 10);
    const QList<QByteArray> parts = ManualLikePageInParts(page, qsizetype(64) << 10);
    ASSERT_GE(parts.size(), 7);
    const EngineReading whole = engineReading({page});
    const EngineReading inParts = engineReading(parts);
    EXPECT_EQ(FirstDifference(inParts.words, whole.words), QString());
    EXPECT_GT(whole.headings, 500);
    EXPECT_EQ(inParts.headings, whole.headings);
    EXPECT_GT(whole.items, 500);
    EXPECT_EQ(inParts.items, whole.items);
    EXPECT_GT(whole.cells, 500);
    EXPECT_EQ(inParts.cells, whole.cells);
}

TEST_P(WholePages, SameWordsAsInOnePiece)
{
    const QByteArray html = GetParam().page();
    if (html.isEmpty())
        GTEST_SKIP() << GetParam().what << " is not installed (Debian's bash-doc, sqlite3-doc and nodejs have it)";
    if (html.size() > kLargestPage)
        GTEST_SKIP() << GetParam().what << " is larger than this build reads in reasonable time";
    auto *page = new TIpHtml;
    page->LoadFromBytes(html);
    form->HTPanel->SetHtml(page);
    // The panel adds the pieces between events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->Whole(); }, 540000));
    EXPECT_FALSE(page->Cut());

    const EngineReading engine = engineReading(GetParam().generated ? ManualLikePageInParts(html, qsizetype(256) << 10)
                                                                    : QList<QByteArray>{html});
    EXPECT_EQ(FirstDifference(WordsOf(page->toPlainText()), engine.words), QString());
    EXPECT_EQ(blocksWhere(*page, isHeading), engine.headings) << "headings";
    EXPECT_EQ(blocksWhere(*page, isItem), engine.items) << "list items";
    EXPECT_EQ(blocksWhere(*page, isCell), engine.cells) << "table cells";

    // A screen reader is given the whole page too.
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(form->HTPanel)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(FirstDifference(WordsOf(text->text(0, text->characterCount())), engine.words), QString());
}

INSTANTIATE_TEST_SUITE_P(Manuals, WholePages,
                         ::testing::Values(ManualCase{kManuals[0].first, [] { return ReadManual(kManuals[0].second); }},
                                           ManualCase{kManuals[1].first, [] { return ReadManual(kManuals[1].second); }},
                                           ManualCase{kManuals[2].first, [] { return ReadManual(kManuals[2].second); }},
                                           ManualCase{kManuals[3].first, [] { return ReadManual(kManuals[3].second); }},
                                           ManualCase{kManuals[4].first, [] { return ReadManual(kManuals[4].second); }},
                                           ManualCase{"generated manual", [] { return ManualLikePage(kGeneratedPage); },
                                                      true}),
                         RowName());

} // namespace
