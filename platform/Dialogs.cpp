/*
 * Asks the user a question in a modal dialog and returns the result code of the button that
 * answered it. A stored answer function, when one is set, is used up by the next call and takes
 * the place of the dialog. Otherwise the call builds the window from the message, the type and the
 * button set, and each button ends the dialog with its own code. Escape and repeated keys are
 * handled by the dialog class, which the builder configures while it adds the buttons.
 */
#include "platform/Dialogs.h"

#include "platform/Keys.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace {

class MessageDialog : public QDialog
{
public:
    // What reject() returns. MessageDlg overwrites it for each button it shows, so mrCancel
    // remains only when the set holds no button from its table.
    int escapeResult = mrCancel;

    // The dialog is answered by a fresh press only: a key still held from
    // before it opened (the Return that asked, say) repeats into it, and
    // would otherwise answer at once.
    void takeFreshKeysOnly(QWidget *widget)
    {
        WatchKeyReleases();
        widget->installEventFilter(this);
    }

protected:
    // QDialog sends both Escape and the closing of the window through here, so both give the
    // chosen result instead of QDialog's own rejected code.
    void reject() override { done(escapeResult); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && IsKeyRepeat(static_cast<QKeyEvent *>(event))) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            // Returning true swallows the repeat before the button or dialog sees it. Other keys,
            // such as Tab, may still repeat.
            case Qt::Key_Space: return true;
            default: break;
            }
        }
        return QDialog::eventFilter(watched, event);
    }
};

} // namespace

namespace {
std::function<int(const QString &)> &nextAnswer()
{
    static std::function<int(const QString &)> answer;
    return answer;
}
} // namespace

void SetNextMessageDlgAnswer(std::function<int(const QString &msg)> answer)
{
    nextAnswer() = std::move(answer);
}

int MessageDlg(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int)
{
    if (nextAnswer()) {
        // The stored function is emptied before it runs, so it serves one call only and may itself
        // set the answer for the next.
        const auto answer = std::exchange(nextAnswer(), {});
        return answer(msg);
    }
    MessageDialog dialog;
    dialog.setObjectName(QStringLiteral("MessageDlg"));
    QStyle::StandardPixmap iconKind = QStyle::SP_MessageBoxQuestion;
    switch (type) {
    case mtWarning:
        dialog.setWindowTitle(QStringLiteral("Warning"));
        iconKind = QStyle::SP_MessageBoxWarning;
        break;
    case mtError:
        dialog.setWindowTitle(QStringLiteral("Error"));
        iconKind = QStyle::SP_MessageBoxCritical;
        break;
    case mtInformation:
        dialog.setWindowTitle(QStringLiteral("Information"));
        iconKind = QStyle::SP_MessageBoxInformation;
        break;
    case mtConfirmation:
        dialog.setWindowTitle(QStringLiteral("Confirmation"));
        iconKind = QStyle::SP_MessageBoxQuestion;
        break;
    }

    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    const int extent = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(iconKind, nullptr, &dialog).pixmap(extent, extent));
    auto *text = new QLabel;
    text->setObjectName(QStringLiteral("text"));
    // Plain text keeps Qt from reading a message with angle brackets as markup.
    text->setTextFormat(Qt::PlainText);
    text->setText(msg);

    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();

    struct Choice
    {
        TMsgDlgBtn button;
        const char *caption;
        const char *name;
        int result;
    };
    // The order here fixes the order on screen, the default button and, without Cancel, the
    // meaning of Escape.
    static const Choice choices[] = {
        {mbYes, "&Yes", "Yes", mrYes},
        {mbNo, "&No", "No", mrNo},
        {mbOK, "&OK", "OK", mrOk},
        {mbCancel, "Cancel", "Cancel", mrCancel},
    };
    bool first = true;
    for (const Choice &choice : choices) {
        if (!(buttons & choice.button))
            continue;
        auto *button = new QPushButton(QString::fromLatin1(choice.caption));
        button->setObjectName(QString::fromLatin1(choice.name));
        const int result = choice.result;
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result); });
        row->addWidget(button);
        dialog.takeFreshKeysOnly(button);
        if (first) {
            button->setDefault(true);
            button->setFocus();
            first = false;
        }
        // The last button shown wins: with Yes and No, Escape answers mrNo; with OK alone, mrOk.
        dialog.escapeResult = result;
    }
    if (buttons & mbCancel)
        dialog.escapeResult = mrCancel;

    dialog.takeFreshKeysOnly(&dialog);
    // Installing the layout on the dialog makes it the parent of the labels and buttons, which are
    // then destroyed with it.
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addLayout(row);
    return dialog.exec();
}
