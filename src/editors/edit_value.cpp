#include "editors/edit_value.h"
