// The rendering module's image: its code lives in the libraries it links;
// this file only gives the image something of its own to build from.
#include "render/core/driver.h"
