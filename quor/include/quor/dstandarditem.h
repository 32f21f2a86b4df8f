#pragma once

#include "quor/dcontrols.h"
