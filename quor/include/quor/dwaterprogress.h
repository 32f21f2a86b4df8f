#pragma once

#include "quor/dspinner.h"
