#pragma once

// The wiping holder lives with the utilities, where the broker client can use it too.
#include "util/SecretText.h"
