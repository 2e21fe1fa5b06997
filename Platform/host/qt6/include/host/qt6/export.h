#pragma once

#define HOSTQT6_API __attribute__((visibility("default")))
