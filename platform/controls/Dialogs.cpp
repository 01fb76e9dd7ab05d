#include "platform/controls/Dialogs.h"

#include "platform/controls/Keys.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

class MessageDialog : public QDialog
{
public:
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
    void reject() override { done(escapeResult); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && IsKeyRepeat(static_cast<QKeyEvent *>(event))) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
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

namespace {

// The caption and icon of each kind of dialog.
struct Kind
{
    TMsgDlgType type;
    const char *title;
    QStyle::StandardPixmap icon;
};
constexpr Kind kKinds[] = {
    {mtWarning, "Warning", QStyle::SP_MessageBoxWarning},
    {mtError, "Error", QStyle::SP_MessageBoxCritical},
    {mtInformation, "Information", QStyle::SP_MessageBoxInformation},
    {mtConfirmation, "Confirmation", QStyle::SP_MessageBoxQuestion},
};

// The buttons a dialog may have, in the order they are shown: the caption,
// the object name and what choosing it returns.
struct Choice
{
    TMsgDlgBtn button;
    const char *caption;
    const char *name;
    int result;
};
constexpr Choice kChoices[] = {
    {mbYes, "&Yes", "Yes", mrYes},
    {mbNo, "&No", "No", mrNo},
    {mbOK, "&OK", "OK", mrOk},
    {mbCancel, "Cancel", "Cancel", mrCancel},
};

// The icon and the message, side by side.
QHBoxLayout *messageRow(MessageDialog &dialog, const QString &msg, QStyle::StandardPixmap iconKind)
{
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    const int extent = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(iconKind, nullptr, &dialog).pixmap(extent, extent));
    auto *text = new QLabel;
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);
    text->setText(msg);
    auto *row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}

// The buttons asked for, right-aligned; the first is the default and has
// the focus. Escape gives Cancel where there is one, else the last button.
QHBoxLayout *buttonRow(MessageDialog &dialog, TMsgDlgButtons buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    bool first = true;
    for (const Choice &choice : kChoices) {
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
        dialog.escapeResult = result;
    }
    if (buttons & mbCancel)
        dialog.escapeResult = mrCancel;
    return row;
}

} // namespace

int MessageDlg(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int)
{
    if (nextAnswer()) {
        const auto answer = std::exchange(nextAnswer(), {});
        return answer(msg);
    }
    const Kind *found =
        std::find_if(std::begin(kKinds), std::end(kKinds), [type](const Kind &k) { return k.type == type; });
    const Kind &kind = found != std::end(kKinds) ? *found : kKinds[std::size(kKinds) - 1];
    MessageDialog dialog;
    dialog.setObjectName(QStringLiteral("MessageDlg"));
    dialog.setWindowTitle(QString::fromLatin1(kind.title));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(messageRow(dialog, msg, kind.icon));
    layout->addLayout(buttonRow(dialog, buttons));
    dialog.takeFreshKeysOnly(&dialog);
    return dialog.exec();
}
