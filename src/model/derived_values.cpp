#include "model/derived_values.h"
