#pragma once

#include "quor/dframe.h"
