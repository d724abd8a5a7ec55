// The class is complete in its header; this unit gives its meta-object a home.
#include "ui/controls/RedioMacroButton.h"
