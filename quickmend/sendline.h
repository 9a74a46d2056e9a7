#pragma once
// SendLine lives in the core library; this name stays until every engine file includes "core/sendline.h".
#include "core/sendline.h"
