#pragma once

#include "platform/controls/Component.h"
#include "platform/page/Page.h"

#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <memory>

class TMemoryStream;

// An HTML document parsed from a stream. Its markup is first cut into
// pieces that each parse and lay out in a short step (platform/page/Page.h): the
// first piece is parsed when the page is loaded, and the rest are added one
// at a time (the panel adds them between events). It loads nothing beyond
// its own text: images, style sheets and any other resource it names are
// refused, whether they point at a local file, a device or the network.
class TIpHtml : public QTextDocument
{
    Q_OBJECT
public:
    explicit TIpHtml(QObject *parent = nullptr);
    ~TIpHtml() override;

    // Reads the stream from its position to its end as an HTML page, and
    // parses its first piece.
    void LoadFromStream(TMemoryStream &stream);
    void LoadFromBytes(QByteArrayView html);
    // The bounds the next page is shaped with.
    void SetPageBounds(const TPageBounds &bounds) { m_bounds = bounds; }

    // Whether every piece of the page is in the document.
    bool Whole() const { return !m_rest; }
    // Appends the next piece; false once the page is whole.
    bool AddNextPiece();
    void AddRest();
    // Lets the pieces not yet added go: the page stays as far as it came.
    void DropRest();
    // Shows fixed-pitch text in `family`, from now on and in the pieces to
    // come.
    void SetFixedFamily(const QString &family);

    // Whether the page was cut short (it then ends with PageCutNotice()).
    bool Cut() const { return m_cut; }
    // How many resources the page asked for (and was refused).
    int RefusedResources() const { return m_refused; }
    // The colour the page's body gives its text; invalid when none. The
    // engine itself ignores it: the panel shows the text in it.
    QColor TextColour() const { return m_textColour; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void appendPiece(const QString &html);
    void takeColours();
    void pieceTaken();

    std::unique_ptr<TPageShaper> m_rest;
    TPageBounds m_bounds;
    QColor m_textColour;
    QString m_fixedFamily;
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
// in FixedTypeface. A screen reader reads the page's text. A page given in
// pieces grows between events until it is whole, unless the panel is hidden
// first: the pieces not yet added are then let go.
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
    void hideEvent(QHideEvent *event) override;

private:
    QFont defaultFont() const;
    void grow();

    TIpHtml *m_document = nullptr;
    QTimer m_grow;
    QString m_fixedTypeface = QStringLiteral("Courier New");
    QString m_defaultTypeFace = QStringLiteral("default");
    QPalette m_ownPalette;
    int m_defaultFontSize = 12;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_pressOnLink = false;
};
