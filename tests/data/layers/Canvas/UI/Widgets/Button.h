#pragma once

#include "Canvas/UI/Window.h"
