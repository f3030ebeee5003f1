#include "platform/window/away_from_windows.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <memory>

namespace {
constexpr int kAtOnceMs = 40;
}  // namespace

void runAwayFromTheWindows(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(work));
    // Queued to this thread, so the quit can only arrive once the loop runs.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    thread->start();
    // Work that is done at once needs no nested loop: nothing else of the
    // program runs in the middle of the step that asked for it.
    if (thread->wait(QDeadlineTimer(kAtOnceMs))) return;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
}
