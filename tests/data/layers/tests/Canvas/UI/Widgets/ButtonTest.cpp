#include "Canvas/UI/Widgets/Button.h"
