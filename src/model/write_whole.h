#pragma once

#include <QByteArrayView>
#include <QIODevice>

// Writes every byte, or returns false with the device's error. A write that stores only part of
// the bytes is not an error to the system; the next one, for the rest, fails with the reason (disk
// full, file too large).
inline bool writeWhole(QIODevice &device, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
