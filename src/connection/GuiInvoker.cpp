#include "connection/GuiInvoker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "widgets/Logging.h"

namespace {

// Shared between the waiting thread and the work posted to the GUI thread:
// whichever side comes second sees what the other decided.
struct TInvocation {
  enum class TPhase { Pending, Running, Done, Abandoned };
  std::mutex Lock;
  std::condition_variable Changed;
  TPhase Phase = TPhase::Pending;
};

constexpr auto WaitSlice = std::chrono::milliseconds(10);

// Held while a job is posted and taken by the job before it runs: Qt's event
// queue already orders the two, but its locking is invisible to
// ThreadSanitizer, which would otherwise flag every hand-over.
std::mutex PostLock;

void RunOnGuiThread(const std::shared_ptr<TInvocation>& invocation, const std::function<void()>& work) {
  {
    std::lock_guard<std::mutex> lock(invocation->Lock);
    if (invocation->Phase == TInvocation::TPhase::Abandoned) return;
    invocation->Phase = TInvocation::TPhase::Running;
  }
  try {
    work();
  } catch (...) {
    // A delivery that fails must not take the GUI's event loop down.
    qCWarning(lcConnection) << "a delivery to the GUI thread failed with an exception";
  }
  {
    std::lock_guard<std::mutex> lock(invocation->Lock);
    invocation->Phase = TInvocation::TPhase::Done;
  }
  invocation->Changed.notify_all();
}

bool PostAndWait(const std::function<void()>& work, const std::atomic<bool>& cancelled) {
  auto invocation = std::make_shared<TInvocation>();
  {
    std::lock_guard<std::mutex> posting(PostLock);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [invocation, work] {
          { std::lock_guard<std::mutex> posted(PostLock); }
          RunOnGuiThread(invocation, work);
        },
        Qt::QueuedConnection);
  }

  std::unique_lock<std::mutex> lock(invocation->Lock);
  for (;;) {
    if (invocation->Phase == TInvocation::TPhase::Done) return true;
    if (cancelled.load()) {
      // Work not yet started never runs; work already running on the GUI
      // thread finishes there, but nobody waits for it any more.
      if (invocation->Phase == TInvocation::TPhase::Pending) invocation->Phase = TInvocation::TPhase::Abandoned;
      return false;
    }
    invocation->Changed.wait_for(lock, WaitSlice);
  }
}

}  // namespace

TGuiInvoker QtGuiInvoker() {
  return [](const std::function<void()>& work, const std::atomic<bool>& cancelled) -> bool {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
      if (cancelled.load()) return false;
      work();
      return true;
    }
    return PostAndWait(work, cancelled);
  };
}
