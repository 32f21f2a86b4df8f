#pragma once

#include "quor/dlineedit.h"
