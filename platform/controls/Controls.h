#pragma once

#include "platform/controls/Component.h"
#include "platform/controls/Graphics.h"
#include "platform/base/Strings.h"

#include <QAccessible>
#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>

class TMemoryStream;

// Visible means the control's own flag, whatever its parent's state.
inline bool IsShown(const QWidget *control)
{
    return !control->isHidden();
}

// Shows a bitmap of the image's own size that the program draws on through
// Canvas(). The bitmap is made on the first use of the canvas; until then the
// image shows nothing.
class TImage : public QWidget, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);
    ~TImage() override;

    TCanvas &Canvas();
    bool HasPicture() const { return m_canvas != nullptr; }
    // The bitmap as drawn, at its device pixel ratio.
    const QImage &Bitmap() const { return m_bitmap; }
    // What the picture is to assistive technology (a graphic unless told);
    // its accessible name says what it shows.
    QAccessible::Role AccessibleRole() const { return m_role; }
    void SetAccessibleRole(QAccessible::Role role) { m_role = role; }

    TPropResult SetProperty(const QString &name, const TFormValue &value) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_bitmap;
    std::unique_ptr<TCanvas> m_canvas;
    bool m_showPending = false;
    QAccessible::Role m_role = QAccessible::Graphic;
};

class TLabel : public QLabel, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);
    TPropResult SetProperty(const QString &name, const TFormValue &value) override;
};

class TButton : public QPushButton, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TButton(QWidget *parent = nullptr);
    TPropResult SetProperty(const QString &name, const TFormValue &value) override;

Q_SIGNALS:
    void OnClick(QObject *Sender);

protected:
    // Return and Enter press the focused button, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    // A hidden button takes no key release either: Space held down while
    // the button hides clicks nothing when it is let go.
    void keyReleaseEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// A memo keeps its lines in a TStrings. Its editor is made the first time
// the memo is shown and shows the lines only while the memo is visible, so a
// hidden memo (a reply buffer, a connection log) costs no more than its
// lines.
class TMemo : public QWidget, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    const TStrings &Lines() const { return m_lines; }
    TStrings &Lines() { return m_lines; }
    // Adds text after the last line, starting a new line; every CR, LF, CR LF
    // or LF CR inside it ends a line.
    void Append(QByteArrayView text);
    void Clear();
    QByteArray Text() const { return m_lines.Text(); }
    bool ReadOnly() const { return m_readOnly; }
    // The editor, once the memo has been shown; nullptr before.
    QPlainTextEdit *Editor() const { return m_editor; }

    TPropResult SetProperty(const QString &name, const TFormValue &value) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    TStrings m_lines;
    QPlainTextEdit *m_editor = nullptr;
    bool m_readOnly = false;
    Qt::ScrollBarPolicy m_horizontal = Qt::ScrollBarAlwaysOff;
    Qt::ScrollBarPolicy m_vertical = Qt::ScrollBarAlwaysOff;
};

// A periodic timer of the user-interface thread. Ticks that fall due while
// the thread is busy are not delivered later one by one.
class TIdleTimer : public QObject, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TIdleTimer(QObject *parent = nullptr);

    int Interval() const { return m_timer.interval(); }
    void SetInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    TPropResult SetProperty(const QString &name, const TFormValue &value) override;

Q_SIGNALS:
    void OnTimer(QObject *Sender);

private:
    void apply();

    QTimer m_timer;
    bool m_enabled = true;
};
