#pragma once

#include "quor/dswitchbutton.h"
