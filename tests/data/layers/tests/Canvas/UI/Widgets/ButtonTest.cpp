#include "Canvas/UI/Widgets/buttons/Button.h"
