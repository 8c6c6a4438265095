// The serial readers. (Placeholder until the node link lands.)
#include "serial_reader.h"

void rxThread() {}
void ipcSerialReader() {}
