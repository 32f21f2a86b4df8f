#pragma once

#include "quor/dlabel.h"
