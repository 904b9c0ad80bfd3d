#include "editors/edit_request.h"
