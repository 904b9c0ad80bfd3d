#include "model/layout_tables.h"
