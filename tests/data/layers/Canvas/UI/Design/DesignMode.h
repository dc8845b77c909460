#pragma once

#include "Canvas/UI/Widgets/Button.h"
