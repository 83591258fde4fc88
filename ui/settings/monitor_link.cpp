// The status monitor link, the help location and the message box routine
// of the settings user interface.
#include "win_user.h"
