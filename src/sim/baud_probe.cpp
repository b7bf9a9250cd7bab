#include "baud_probe.h"

// Kept apart from <termios.h>: the kernel's termios2 definitions clash with the C library's.
#include <asm/termbits.h>
#include <sys/ioctl.h>

int readTerminalBaud(int fd)
{
    struct termios2 settings
    { };
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return 0;
    return int(settings.c_ospeed);
}
