/*
 * Checks a condition between bursts of event handling of about 10 ms, starting before the first
 * burst, so one that already holds returns at once.
 */
#include "gui/qt/support/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vantrel::testing {

bool wait_until(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace vantrel::testing
