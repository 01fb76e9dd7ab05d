#include "platform/Keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

// The last key released anywhere in the program, and when.
class ReleaseWatch : public QObject
{
public:
    int key = 0;
    quint64 time = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const auto *release = static_cast<const QKeyEvent *>(event);
            key = release->key();
            time = release->timestamp();
        }
        return false;
    }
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
    return w && press->timestamp() != 0 && w->key == press->key() && w->time == press->timestamp();
}
