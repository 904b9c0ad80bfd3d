#include "model/cp1252.h"
