#pragma once

#include "Component.h"

#include <QTextBrowser>
#include <QTextDocument>

class TMemoryStream;

// The page with its element nesting cut at `maxDepth`: opening tags deeper
// than that, and their closing tags, are left out (their text stays). The
// text engine's time grows with the square of the depth, so a page of
// thousands of nested tags would otherwise hold the window for minutes.
// Tables, whose layout time grows exponentially with their nesting, are cut
// at 8 levels. Elements that close by themselves (p, li, td, ...) and empty
// ones (br, img, ...) do not count.
QString LimitNesting(const QString &html, int maxDepth);

// The page with a zero-width space after every `maxRun` characters of a
// run of text without spaces, outside tags. Line breaking takes time that
// grows with the square of a word's length: a 5 MB word would hold the
// window for many minutes.
QString BreakLongRuns(const QString &html, int maxRun);

// An HTML document parsed from a stream. It loads nothing beyond its own
// text: images, style sheets and any other resource it names are refused,
// whether they point at a local file, a device or the network.
class TIpHtml : public QTextDocument
{
    Q_OBJECT
public:
    static constexpr int MaxNesting = 100;
    static constexpr int MaxRun = 1000;

    explicit TIpHtml(QObject *parent = nullptr);

    // Reads the stream from its position to its end as an HTML page.
    void LoadFromStream(TMemoryStream &stream);
    void LoadFromBytes(QByteArrayView html);

    // How many resources the page asked for (and was refused).
    int RefusedResources() const { return m_refused; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    int m_refused = 0;
};

// Shows one TIpHtml. It has no data provider: links neither navigate nor open
// anything. A tap (press and release at most 3 pixels apart) outside a link
// raises OnClick; a drag or a tap on a link raises nothing.
class TIpHtmlPanel : public QTextBrowser, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TIpHtmlPanel(QWidget *parent = nullptr);
    ~TIpHtmlPanel() override;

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
    QVariant loadResource(int type, const QUrl &name) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyFonts();

    TIpHtml *m_document = nullptr;
    QString m_fixedTypeface = QStringLiteral("Courier New");
    QString m_defaultTypeFace = QStringLiteral("default");
    int m_defaultFontSize = 12;
    bool m_flagErrors = false;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_pressOnLink = false;
};
