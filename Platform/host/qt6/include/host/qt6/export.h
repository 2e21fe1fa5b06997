// What the Qt 6 host window library exports; everything else in it stays hidden.
#pragma once

#define HOSTQT6_API __attribute__((visibility("default")))
