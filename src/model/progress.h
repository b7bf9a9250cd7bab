#pragma once

#include <QtGlobal>

#include <exception>

// How a long piece of work (an export of a large project) tells how far it got, and learns that the
// user wants it stopped. The window shows it as a progress dialog with a Cancel button; korvexctl
// passes none.
class IProgress
{
public:
    virtual ~IProgress() = default;
    // done of total steps are behind. Returns false when the work is to stop: it then throws
    // Cancelled and leaves nothing written.
    virtual bool advance(qint64 done, qint64 total) = 0;
};

// Thrown by work whose IProgress asked it to stop. Not a fault: nothing was written, nothing is
// shown as an error.
class Cancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Reports the steps of one piece of work to an IProgress (none: nothing is reported), about every
// 1/500 of the total, so that a caller that repaints on each report costs little.
class ProgressSteps
{
public:
    ProgressSteps(IProgress *progress, qint64 total)
        : m_progress(progress)
        , m_total(qMax<qint64>(total, 1))
        , m_stride(qMax<qint64>(m_total / 500, 1))
    { }
    // done steps are behind; throws Cancelled when the user asked to stop.
    void reach(qint64 done)
    {
        if (!m_progress || (done < m_next && done < m_total))
            return;
        m_next = done + m_stride;
        if (!m_progress->advance(qMin(done, m_total), m_total))
            throw Cancelled();
    }

private:
    IProgress *m_progress;
    qint64 m_total;
    qint64 m_stride;
    qint64 m_next = 0;
};
