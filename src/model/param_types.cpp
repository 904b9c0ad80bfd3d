#include "model/param_types.h"
