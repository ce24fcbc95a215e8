#include "editors/ProgramEditors.h"
