#include "platform/Display.h"
#include "platform/linux/Files.h"

#include <X11/Xlib.h>
