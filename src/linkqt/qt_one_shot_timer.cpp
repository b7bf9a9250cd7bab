/*
 * Sets the timer to fire once with precise timing and starts the elapsed clock; a timeout runs the
 * callback only when one is set.
 */
#include "qt_one_shot_timer.h"

QtOneShotTimer::QtOneShotTimer()
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_callback)
            m_callback();
    });
}
