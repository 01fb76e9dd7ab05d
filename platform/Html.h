#pragma once

#include "platform/Component.h"

#include <QTextDocument>
#include <QTextEdit>

class TMemoryStream;

// An HTML document parsed from a stream. Its markup is first cut down to
// what the text engine handles in bounded time and memory (platform/Page.h).
// It loads nothing beyond its own text: images, style sheets and any other
// resource it names are refused, whether they point at a local file, a
// device or the network.
class TIpHtml : public QTextDocument
{
    Q_OBJECT
public:
    explicit TIpHtml(QObject *parent = nullptr);

    // Reads the stream from its position to its end as an HTML page.
    void LoadFromStream(TMemoryStream &stream);
    void LoadFromBytes(QByteArrayView html);

    // Whether the page was cut short (it then ends with PageCutNotice()).
    bool Cut() const { return m_cut; }
    // How many resources the page asked for (and was refused).
    int RefusedResources() const { return m_refused; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    int m_refused = 0;
    bool m_cut = false;
};

// Shows one TIpHtml, read-only, on the window's thread. It has no data
// provider: links neither navigate nor open anything. A tap (press and
// release at most 3 pixels apart) outside a link raises OnClick, and so do
// Return and Enter; a drag or a tap on a link raises nothing. A tap with
// any button is a tap, as on a touch screen; the panel opens no menu. The
// arrows, Page Up and Down, Home, End and Space scroll. Text shows in
// DefaultTypeFace at DefaultFontSize, fixed-pitch text (pre, code, tt, ...)
// in FixedTypeface. A screen reader reads the page's text.
class TIpHtmlPanel : public QTextEdit, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TIpHtmlPanel(QWidget *parent = nullptr);

    // Takes the document and shows it; the previous document is released.
    void SetHtml(TIpHtml *document);
    TIpHtml *Document() const { return m_document; }

    QString FixedTypeface() const { return m_fixedTypeface; }
    QString DefaultTypeFace() const { return m_defaultTypeFace; }
    int DefaultFontSize() const { return m_defaultFontSize; }

    TPropResult SetProperty(const QString &name, const TFormValue &value) override;

Q_SIGNALS:
    void OnClick(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QFont defaultFont() const;

    TIpHtml *m_document = nullptr;
    QString m_fixedTypeface = QStringLiteral("Courier New");
    QString m_defaultTypeFace = QStringLiteral("default");
    int m_defaultFontSize = 12;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_pressOnLink = false;
};
