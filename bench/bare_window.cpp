// The yardstick for the clock's idle cost: a bare Qt window with a 250 ms
// timer and a 200 x 200 image repainted once a second, nothing else.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QWidget>

namespace {

class BareWindow : public QWidget
{
public:
    BareWindow() : m_image(200, 200, QImage::Format_RGB32)
    {
        setFixedSize(390, 350);
        setWindowTitle(QStringLiteral("Bare window"));
        m_timer.setInterval(250);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const int second = QTime::currentTime().second();
            if (second == m_lastSecond)
                return;
            m_lastSecond = second;
            m_image.fill(QColor::fromHsv(second * 6, 80, 200));
            update(16, 1, 200, 200);
        });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(16, 1, m_image);
    }

private:
    QImage m_image;
    QTimer m_timer;
    int m_lastSecond = -1;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.show();
    return QApplication::exec();
}
