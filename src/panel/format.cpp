#include "panel/format.h"
