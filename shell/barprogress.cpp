/*
 * Carries the progress of a split from the working thread to a bar that only the window's thread
 * may touch, through queued calls. Begin waits for the bar to be painted, so it must not run on
 * the window's thread.
 */
#include "shell/barprogress.h"

#include <QProgressBar>
#include <algorithm>

namespace qtesk::shell {

BarProgress::BarProgress(QProgressBar& progressBar)
    : bar(progressBar), pixels(std::max(1, progressBar.width())) {}

void BarProgress::Begin(std::int64_t count) {
    last = count - 1;
    next = 0;
    const int top = static_cast<int>(std::min<std::int64_t>(count, INT32_MAX));
    QMetaObject::invokeMethod(
        &bar,
        [this, top] {
            bar.reset();
            bar.setRange(0, top);
            bar.show();
            bar.repaint();
            shown.release();
        },
        Qt::QueuedConnection);
    // Unless the window is going, and waits for the split in its turn.
    while (!shown.tryAcquire(1, 10) && !StopAsked()) {
    }
}

void BarProgress::Step(std::int64_t position) {
    // The last position goes through even if it falls short of the next pixel.
    if (position < next && position != last) {
        return;
    }
    // The first position that falls on the next pixel of the bar.
    const std::int64_t count = last + 1;
    // Rounded up: 10 positions on 4 pixels report 0, 3, 5, 8 and the last, 9.
    next = ((position * pixels / count + 1) * count + pixels - 1) / pixels;
    latest = position;
    if (!posted.exchange(true)) {
        QMetaObject::invokeMethod(
            &bar,
            [this] {
                // Cleared before the read, so a position stored later posts a new call.
                posted = false;
                bar.setValue(static_cast<int>(latest.load()));
            },
            Qt::QueuedConnection);
    }
}

void BarProgress::End() {
    QMetaObject::invokeMethod(
        &bar, [this] { bar.hide(); }, Qt::QueuedConnection);
}

bool BarProgress::StopAsked() {
    return stop;
}

void BarProgress::AskToStop() {
    stop = true;
}

}  // namespace qtesk::shell
