#pragma once

#include "platform/Display.h"
