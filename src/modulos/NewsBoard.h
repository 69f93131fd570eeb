#pragma once

// The news types live with the robot state that holds them.
#include "globais/NewsBoard.h"
