#pragma once

#include "Canvas/UI/Widgets/buttons/Button.h"
