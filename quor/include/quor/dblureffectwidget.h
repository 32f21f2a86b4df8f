#pragma once

#include "quor/dbackgroundgroup.h"
