#pragma once

// The output rate set on a terminal, in baud, read through the kernel's numeric speed field so
// that standard and custom rates read alike. 0 when it cannot be read.
int readTerminalBaud(int fd);
