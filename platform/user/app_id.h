// The name the desktop knows the program by, as the program gave it to
// setApplicationId, for the platform's other parts: the sound server is
// told it as the name of the program's icon. Empty before that call.
#pragma once

namespace zuvi::user {
const char *applicationId();
} // namespace zuvi::user
