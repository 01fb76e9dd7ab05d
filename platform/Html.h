#pragma once

#include "platform/Component.h"

#include <QAbstractScrollArea>
#include <QTextDocument>

#include <functional>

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
// run of visible text without spaces. Line breaking takes time that grows
// with the square of a word's length: a 5 MB word would hold the window for
// many minutes. Only text is broken: markup (with quoted values that may
// hold '>'), comments, style sheets and scripts are copied whole, and a
// character reference or a surrogate pair counts as one character.
QString BreakLongRuns(const QString &html, int maxRun);

// The page without the content of its style sheets when applying them
// would cost more than `maxWork` rule-and-element matches (rules times
// elements): the text engine tries every rule on every element, a few
// microseconds each, so a crafted page of a few kilobytes takes seconds and
// one of megabytes hours. Style attributes of single elements stay.
QString LimitStyleSheets(const QString &html, qint64 maxWork);

// Splits every paragraph longer than `maxLength` characters into several,
// after a space or break opportunity where there is one. A paragraph is laid
// out in one piece, in time that grows faster than its length; the pieces
// are laid out one after another while the window goes on.
void SplitLongBlocks(QTextDocument &document, int maxLength);

// An HTML document parsed from a stream. It loads nothing beyond its own
// text: images, style sheets and any other resource it names are refused,
// whether they point at a local file, a device or the network.
class TIpHtml : public QTextDocument
{
    Q_OBJECT
public:
    static constexpr int MaxNesting = 100;
    static constexpr int MaxRun = 1000;
    static constexpr int MaxBlock = 20000;
    static constexpr qint64 MaxStyleWork = 50000;

    explicit TIpHtml(QObject *parent = nullptr);

    // Reads the stream from its position to its end as an HTML page. The
    // page is parsed on a worker thread; messages are handled meanwhile.
    // The document must have no parent while it loads.
    void LoadFromStream(TMemoryStream &stream);
    void LoadFromBytes(QByteArrayView html);

    // How many resources the page asked for (and was refused).
    int RefusedResources() const { return m_refused; }

    // Lays the document out in the font, its fixed-pitch text in
    // `fixedFamily`, at the first width that leaves room for the scroll bar
    // it then needs: `width` when the page fits in `height`, else
    // `narrowWidth`. Runs on the page thread.
    void LayOut(const QFont &font, const QString &fixedFamily, qreal width, qreal narrowWidth, qreal height);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    template <class Work> void runAway(Work work);

    int m_refused = 0;
};

// Runs `work` on the thread where shown pages are laid out and painted,
// and waits for it. Documents that a panel has taken live there.
void RunOnPageThread(const std::function<void()> &work);

// Shows one TIpHtml, scrolled with the scroll bars, the wheel or the keys.
// It has no data provider: links neither navigate nor open anything. A tap
// (press and release at most 3 pixels apart) outside a link raises OnClick;
// a drag or a tap on a link raises nothing. The document is laid out once,
// for the panel's width, on the page thread while messages go on being
// handled; the panel then shows pictures of it. The panel owns the document
// from then on (it is not its QObject parent: they live on different
// threads). Text shows in DefaultTypeFace at DefaultFontSize, fixed-pitch
// text (pre, code, tt, ...) in FixedTypeface. A tap with any button is a
// tap, as on a touch screen; the panel opens no menu of its own.
class TIpHtmlPanel : public QAbstractScrollArea, public TComponentProperties
{
    Q_OBJECT
public:
    explicit TIpHtmlPanel(QWidget *parent = nullptr);
    ~TIpHtmlPanel() override;

    // Takes the document and shows it; the previous document is released.
    void SetHtml(TIpHtml *document);
    TIpHtml *Document() const { return m_document; }
    // The link at a point of the viewport; empty when there is none.
    QString anchorAt(const QPoint &pos) const;
    // Where a point of the document shows in the viewport.
    QPoint ToViewport(const QPointF &documentPoint) const;

    QString FixedTypeface() const { return m_fixedTypeface; }
    QString DefaultTypeFace() const { return m_defaultTypeFace; }
    int DefaultFontSize() const { return m_defaultFontSize; }

    TPropResult SetProperty(const QString &name, const TFormValue &value) override;

Q_SIGNALS:
    void OnClick(QObject *Sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont defaultFont() const;
    void updateScrollBars();
    void release();

    TIpHtml *m_document = nullptr;
    qreal m_laidOutWidth = -1;
    QSizeF m_size;
    QString m_fixedTypeface = QStringLiteral("Courier New");
    QString m_defaultTypeFace = QStringLiteral("default");
    int m_defaultFontSize = 12;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_pressOnLink = false;
};
