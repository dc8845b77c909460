/*
 * Forward-declares a type, which is enough for pointers and references to it.
 */
#pragma once

struct Display;
