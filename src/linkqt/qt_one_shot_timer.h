/*
 * Backs the link's one-shot timer with a precise single-shot QTimer and a clock started when the
 * timer is constructed.
 */
#pragma once

#include "link/link_interfaces.h"

#include <QElapsedTimer>
#include <QTimer>

// The link's one-shot timer on a precise single-shot QTimer.
class QtOneShotTimer : public IOneShotTimer
{
public:
    QtOneShotTimer();

    void setCallback(std::function<void()> callback) override { m_callback = std::move(callback); }
    // Calling start while the timer is active restarts the countdown with the new interval, as
    // QTimer::start does.
    void start(int milliseconds) override { m_timer.start(milliseconds); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    // Counts from construction, not from the last start; the clock is never restarted.
    qint64 elapsedMs() const override { return m_clock.elapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::function<void()> m_callback;
};
