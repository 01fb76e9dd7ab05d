#include "platform/controls/Keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

// The last key released anywhere in the program, when, and whether it had
// been held down: released later than it was pressed. A repeat follows the
// release of a key held down; a key sent to a window as events (as remote
// and test tools send them) is pressed and released at one time stamp, the
// last the window system gave, and the next such key comes at the same.
class ReleaseWatch : public QObject
{
public:
    int key = 0;
    quint64 time = 0;
    bool held = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *press = static_cast<const QKeyEvent *>(event);
            m_pressedKey = press->key();
            m_pressedAt = press->timestamp();
        } else if (event->type() == QEvent::KeyRelease) {
            const auto *release = static_cast<const QKeyEvent *>(event);
            key = release->key();
            time = release->timestamp();
            held = m_pressedKey != key || time > m_pressedAt;
        }
        return false;
    }

private:
    int m_pressedKey = 0;
    quint64 m_pressedAt = 0;
};

ReleaseWatch *watch()
{
    // It goes with the application object, and comes again with the next.
    static QPointer<ReleaseWatch> instance;
    if (!instance && QCoreApplication::instance()) {
        instance = new ReleaseWatch;
        instance->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(instance);
    }
    return instance.data();
}

} // namespace

void WatchKeyReleases()
{
    watch();
}

bool IsKeyRepeat(const QKeyEvent *press)
{
    if (press->isAutoRepeat())
        return true;
    const ReleaseWatch *w = watch();
    return w && press->timestamp() != 0 && w->held && w->key == press->key() && w->time == press->timestamp();
}
