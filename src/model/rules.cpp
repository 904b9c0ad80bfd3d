#include "model/rules.h"
