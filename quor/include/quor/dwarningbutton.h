#pragma once

#include "quor/dsuggestbutton.h"
